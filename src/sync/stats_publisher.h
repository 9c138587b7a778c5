#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/di/di.h"
#include "core/domain/category_progress.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/semaphore.h"
#include "core/services/stats_publish.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace pm {

class PocketBase;

// The progress of the four categories as the publisher reads it (the sync layer does not reach the
// features' application layer). Each gives a progress without a level (0 points) until the start-up
// overrides it with the provider that computes it.
extern const FutureProvider<CategoryProgress> publishedStudyProgressProvider;
PELLMOOR_EXTERN_FUTURE_PROVIDER(CategoryProgress);
extern const FutureProvider<CategoryProgress> publishedSleepProgressProvider;
extern const FutureProvider<CategoryProgress> publishedSportProgressProvider;
extern const FutureProvider<CategoryProgress> publishedScreenTimeProgressProvider;

// Keeps the user's one `user_stats` record up to date: the four categories' points, the day cut-off
// hour and the focus mode. Publishes on request (2 s after the last of a burst) and writes only when the
// values differ from the last successful publish. One publish runs at a time, so that two overlapping
// ones never both find no record and create two.
class StatsSyncService : public StatsPublishTarget, public std::enable_shared_from_this<StatsSyncService> {
 public:
  static constexpr Millis kDebounce{2000};
  static constexpr const char* kCollection = "user_stats";

  // The six published values, keyed as the record's fields.
  using Values = std::map<std::string, Json>;

  // `container` is the running application's; it must outlive the publisher's tasks.
  static std::shared_ptr<StatsSyncService> create(std::shared_ptr<PocketBase> pb,
                                                  ProviderContainer* container);
  StatsSyncService(const StatsSyncService&) = delete;
  StatsSyncService& operator=(const StatsSyncService&) = delete;

  // Restarts the 2-second wait; its end runs publishAll.
  void publishSoon() override;
  // Publishes now; completes when done; never fails.
  Task<> publishAll();
  // Cancels a pending publish.
  void dispose();

  bool isWaiting() const { return _timer && _timer->isActive(); }
  const std::optional<Values>& lastPublished() const { return _lastPublished; }

 private:
  StatsSyncService(std::shared_ptr<PocketBase> pb, ProviderContainer* container);
  Task<Values> readValues();
  Task<> upsert(QString userId, Json body);
  static Task<> publishHeld(std::shared_ptr<StatsSyncService> self);

  std::shared_ptr<PocketBase> _pb;
  ProviderContainer* _container;
  std::optional<Values> _lastPublished;
  std::optional<QString> _recordId;
  std::unique_ptr<Timer> _timer;
  Semaphore _oneAtATime{1};
  bool _disposed = false;
};

}  // namespace pm
