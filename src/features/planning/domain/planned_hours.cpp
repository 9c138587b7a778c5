#include "features/planning/domain/planned_hours.h"

#include <cmath>

namespace pm::store {

void TypeAdapter<PlannedHours>::write(const PlannedHours& p, FieldTable& out) {
  out.add(0, Value::text(p.id));
  out.add(1, Value::text(p.dateKey));
  out.add(2, Value::text(p.topicId));
  out.add(3, Value::integer(p.period));
}

PlannedHours TypeAdapter<PlannedHours>::read(const FieldTable& in) {
  PlannedHours p;
  p.id = in.requiredText(0);
  p.dateKey = in.requiredText(1);
  p.topicId = in.requiredText(2);
  // Missing or none reads as the morning; a real number is cut to its integer part.
  if (const Value* v = in.find(3)) {
    if (auto i = v->asInt()) {
      p.period = *i;
    } else if (auto r = v->asReal(); r && std::isfinite(*r) && std::fabs(*r) < 9.0e18) {
      p.period = static_cast<qint64>(std::trunc(*r));
    }
  }
  return p;
}

}  // namespace pm::store
