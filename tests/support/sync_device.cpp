#include "support/sync_device.h"

#include "features/home/domain/category_settings.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"
#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/data/default_session_repository.h"
#include "features/timer/domain/saved_location.h"
#include "features/timer/domain/session.h"

namespace pm::test {

SyncDevice::SyncDevice(const QString& folder) {
  store.init(folder.isEmpty() ? dir.path() : folder);
  store.registerAdapter<Session>();
  store.registerAdapter<Topic>();
  store.registerAdapter<PlannedHours>();
  store.registerAdapter<ExamBlock>();
  store.registerAdapter<SavedLocation>();
  store.registerAdapter<SleepRecord>();
  store.registerAdapter<AppUsageRecord>();
  store.registerAdapter<AppCategory>();
  store.registerAdapter<RuleMatchType>();
  store.registerAdapter<AppCategoryRule>();
  store.registerAdapter<AppSubcategory>();
  store.registerAdapter<CategorySettings>();
  runSync(DefaultSessionRepository::init(store));
  open<Topic>("topics");
  open<PlannedHours>("planned_hours");
  open<ExamBlock>("exam_blocks");
  open<SavedLocation>("saved_locations");
  open<SleepRecord>("sleep_records");
  open<AppUsageRecord>("app_usage");
  open<AppCategory>("app_categories");
  open<AppSubcategory>("app_subcategories");
  open<AppCategoryRule>("app_category_rules");
  open<CategorySettings>("category_settings");
}

SyncDevice::~SyncDevice() { store.closeAll(); }

}  // namespace pm::test
