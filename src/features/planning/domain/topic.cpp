#include "features/planning/domain/topic.h"

namespace pm::store {

void TypeAdapter<Topic>::write(const Topic& t, FieldTable& out) {
  out.add(0, Value::text(t.id));
  out.add(1, Value::text(t.name));
  out.add(2, Value::integer(t.colorValue));
  out.add(3, Value::boolean(t.isActive));
}

Topic TypeAdapter<Topic>::read(const FieldTable& in) {
  Topic t;
  t.id = in.requiredText(0);
  t.name = in.requiredText(1);
  t.colorValue = in.requiredInteger(2);
  t.isActive = in.requiredBool(3);
  return t;
}

}  // namespace pm::store
