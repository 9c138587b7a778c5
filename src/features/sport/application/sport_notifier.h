#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/domain/category_progress.h"
#include "features/sport/domain/sport_session.h"

#include <QDateTime>

#include <memory>
#include <vector>

namespace pm {

class SportRepository;

// The list of sport sessions; logging and deleting refresh the sport views and ask for a publish.
class SportNotifier : public Notifier<std::vector<SportSession>> {
 public:
  std::vector<SportSession> build(Ref& ref) override;

  Task<> logSession(qint64 durationSeconds, QString sportType);
  Task<> deleteSession(QString id);
  // The number of workouts imported (0 here); the views refresh only when it is above 0.
  Task<int> syncFromHealth();

 private:
  // Invalidates, in order: this list, the sport progress, the day strip and the week timeline.
  static void _refreshViews(ProviderContainer& container);

  std::shared_ptr<SportRepository> _repository;
};

inline const NotifierProvider<SportNotifier> sportProvider{{.name = "sportProvider"}};

// The sport figures on the given clock; target in minutes per week.
CategoryProgress sportProgressFrom(int targetMinutes, const std::vector<SportSession>& sessions, const QDateTime& now);

extern const FutureProvider<CategoryProgress> sportProgressProvider;
PELLMOOR_EXTERN_FUTURE_PROVIDER(CategoryProgress);

}  // namespace pm
