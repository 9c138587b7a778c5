#include "features/screen_time/domain/sleep_record.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<SleepRecord>::write(const SleepRecord& r, FieldTable& out) {
  // A record that could not be read back must never reach the file.
  if (!r.bedtime.isValid() || !r.wakeTime.isValid())
    throw Error(QStringLiteral("SleepRecord %1 has no valid bedtime or wake time").arg(r.id));
  RecordTable::write(r, out);
}

}  // namespace pm::store
