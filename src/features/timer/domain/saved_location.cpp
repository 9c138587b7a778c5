#include "features/timer/domain/saved_location.h"

namespace pm::store {

void TypeAdapter<SavedLocation>::write(const SavedLocation& s, FieldTable& out) {
  out.add(0, Value::text(s.id));
  out.add(1, Value::text(s.name));
  out.add(2, Value::real(s.lat));
  out.add(3, Value::real(s.lon));
  out.add(4, Value::boolean(s.showInStats));
  out.add(5, Value::boolean(s.showInPlanning));
  out.add(6, Value::real(s.radiusMeters));
}

SavedLocation TypeAdapter<SavedLocation>::read(const FieldTable& in) {
  SavedLocation s;
  s.id = in.requiredText(0);
  s.name = in.requiredText(1);
  s.lat = in.requiredReal(2);
  s.lon = in.requiredReal(3);
  s.showInStats = in.boolean(4, true);
  s.showInPlanning = in.boolean(5, true);
  s.radiusMeters = in.real(6, 150);
  return s;
}

}  // namespace pm::store
