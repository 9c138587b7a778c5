#include "features/planning/domain/planned_hours.h"

#include <cmath>

namespace pm::store {

void PlannedPeriodCodec::load(const FieldTable& in, quint8 n, Presence, qint64& out) {
  out = 0;
  if (const Value* v = in.find(n)) {
    if (auto i = v->asInt()) {
      out = *i;
    } else if (auto r = v->asReal(); r && std::isfinite(*r) && std::fabs(*r) < 9.0e18) {
      out = static_cast<qint64>(std::trunc(*r));
    }
  }
}

}  // namespace pm::store
