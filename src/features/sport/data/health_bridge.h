#pragma once

#include "core/async/task.h"
#include "core/di/di.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace pm {

// One workout as a health store reports it. No health store is read on this desktop, so none is made.
struct WorkoutRecord {
  QDateTime start;
  QDateTime end;
  QString type;
  bool operator==(const WorkoutRecord&) const = default;
};

// A health record of a period, as the client reads it.
struct HealthRecord {
  QDateTime start;
  QDateTime end;
  QString type;
};

// The client of the platform's health store. There is none on this desktop: reads answer nothing at once.
class HealthClient {
 public:
  static HealthClient& instance();
  Task<QList<HealthRecord>> read(QDateTime from, QDateTime to);

 private:
  HealthClient() = default;
};

// Reads the last 31 days of workouts through the client.
class HealthWorkoutTracker {
 public:
  Task<QList<WorkoutRecord>> getWorkouts();
  static QList<WorkoutRecord> dedupeWorkouts(QList<WorkoutRecord> workouts);
};

// The health sync service. With no health store here it has nothing to do; the import count the app
// state reads is always 0.
class HealthSyncService {
 public:
  // The records the last import brought in.
  int importedCount() const { return 0; }
};

extern const Provider<std::shared_ptr<HealthSyncService>> healthSyncServiceProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<HealthSyncService>);

}  // namespace pm
