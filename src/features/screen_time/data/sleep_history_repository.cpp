#include "features/screen_time/data/sleep_history_repository.h"

#include "core/store/open_box_safe.h"
#include "features/screen_time/domain/sleep_record.h"

namespace pm {

Task<> SleepHistoryRepository::init() { co_await store::openBoxSafe<SleepRecord>(QStringLiteral("sleep_records")); }

}  // namespace pm
