#pragma once

// A box store with every synced record type, and signed-in clients of the development server.
#include "core/services/pocketbase/pocketbase.h"
#include "core/store/box_store.h"
#include "core/store/open_box_safe.h"
#include "dev_server.h"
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
#include "support/test_env.h"

#include <QTemporaryDir>

#include <memory>

namespace pm::test {

// One device: its own store directory with the synced boxes open.
struct SyncDevice {
  QTemporaryDir dir;
  store::BoxStore store;

  // On a folder of its own, or on `folder` (a device started again where it was stopped).
  explicit SyncDevice(const QString& folder = {}) {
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
  ~SyncDevice() { store.closeAll(); }

  template <typename T>
  std::shared_ptr<store::Box<T>> open(const char* name) {
    return runSync(store::openBoxSafe<T>(QString::fromLatin1(name), store));
  }
  template <typename T>
  std::shared_ptr<store::Box<T>> box(const char* name) {
    return store.openedBox<T>(QString::fromLatin1(name));
  }
};

inline std::shared_ptr<PocketBase> signedInClient(devserver::DevServer& server, const std::string& email) {
  auto pb = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
  runSync(pb->collection(QStringLiteral("users"))
              .authWithPassword(QString::fromStdString(email), QStringLiteral("secret-pass-1")));
  return pb;
}

}  // namespace pm::test
