#include "features/screen_time/data/usage_repository.h"

#include "core/store/open_box_safe.h"
#include "features/screen_time/domain/app_usage_record.h"

namespace pm {

Task<> UsageRepository::init() { co_await store::openBoxSafe<AppUsageRecord>(QStringLiteral("app_usage")); }

}  // namespace pm
