#include "features/screen_time/domain/app_usage_record.h"

namespace pm::store {

void TypeAdapter<AppUsageRecord>::write(const AppUsageRecord& r, FieldTable& out) {
  out.add(0, Value::text(r.date));
  out.add(1, Value::text(r.bundleId));
  out.add(2, Value::text(r.appName));
  out.add(3, Value::real(r.seconds));
  out.add(4, Value::text(r.source));
}

AppUsageRecord TypeAdapter<AppUsageRecord>::read(const FieldTable& in) {
  AppUsageRecord r;
  r.date = in.requiredText(0);
  r.bundleId = in.requiredText(1);
  r.appName = in.requiredText(2);
  r.seconds = in.requiredReal(3);
  r.source = in.requiredText(4);
  return r;
}

}  // namespace pm::store
