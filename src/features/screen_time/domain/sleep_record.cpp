#include "features/screen_time/domain/sleep_record.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<SleepRecord>::write(const SleepRecord& r, FieldTable& out) {
  // A record that could not be read back must never reach the file.
  if (!r.bedtime.isValid() || !r.wakeTime.isValid())
    throw Error(QStringLiteral("SleepRecord %1 has no valid bedtime or wake time").arg(r.id));
  out.add(0, Value::text(r.id));
  out.add(1, Value::text(r.date));
  out.add(2, Value::dateTime(r.bedtime));
  out.add(3, Value::dateTime(r.wakeTime));
  out.add(4, Value::text(r.source));
  out.add(5, Value::boolean(r.syncedToServer));
  out.add(6, Value::optionalReal(r.lat));
  out.add(7, Value::optionalReal(r.lon));
  out.add(8, Value::text(r.locationId));
}

SleepRecord TypeAdapter<SleepRecord>::read(const FieldTable& in) {
  SleepRecord r;
  r.id = in.requiredText(0);
  r.date = in.requiredText(1);
  r.bedtime = in.requiredDateTime(2);
  r.wakeTime = in.requiredDateTime(3);
  r.source = in.requiredText(4);
  r.syncedToServer = in.requiredBool(5);
  in.requirePresent(6);
  r.lat = in.optionalReal(6);
  in.requirePresent(7);
  r.lon = in.optionalReal(7);
  r.locationId = in.text(8);
  return r;
}

}  // namespace pm::store
