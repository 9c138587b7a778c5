#include "features/sport/data/health_bridge.h"

#include "core/async/clock.h"

#include <algorithm>

namespace pm {

HealthClient& HealthClient::instance() {
  static HealthClient client;
  return client;
}

Task<QList<HealthRecord>> HealthClient::read(QDateTime from, QDateTime to) {
  Q_UNUSED(from);
  Q_UNUSED(to);
  co_return QList<HealthRecord>{};
}

Task<QList<WorkoutRecord>> HealthWorkoutTracker::getWorkouts() {
  const QDateTime now = appClock().now();
  const QList<HealthRecord> records = co_await HealthClient::instance().read(now.addSecs(-31 * 24 * 3600), now);
  QList<WorkoutRecord> workouts;
  for (const HealthRecord& r : records) workouts.append(WorkoutRecord{r.start, r.end, r.type});
  co_return dedupeWorkouts(std::move(workouts));
}

QList<WorkoutRecord> HealthWorkoutTracker::dedupeWorkouts(QList<WorkoutRecord> workouts) {
  // The same workout reported twice (two sources) is kept once.
  QList<WorkoutRecord> out;
  for (const WorkoutRecord& w : workouts)
    if (!out.contains(w)) out.append(w);
  return out;
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<HealthSyncService>);
const Provider<std::shared_ptr<HealthSyncService>> healthSyncServiceProvider{
    [](Ref&) { return std::make_shared<HealthSyncService>(); }, {.name = "healthSyncServiceProvider"}};

}  // namespace pm
