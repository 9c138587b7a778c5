#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/store/box_store.h"
#include "features/sport/domain/sport_session.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace pm {

class SessionRepository;

// The sport view over the session store: sessions of the category "sport" and their weekly figures.
// Weeks start on Monday at local midnight and are stepped as calendar weeks.
class SportRepository {
 public:
  // Start-up: opens the box `sport_sessions`, which is otherwise left alone.
  static Task<> init(store::BoxStore& store = store::appStore());

  explicit SportRepository(std::shared_ptr<SessionRepository> sessions);

  std::vector<SportSession> getAll() const;
  // Logs an activity that starts now and lasts the given seconds.
  Task<SportSession> addSession(qint64 durationSeconds, QString sportType);
  Task<> deleteSession(QString id);
  // Workouts imported from a health store; there is none here, so always 0.
  Task<int> syncFromHealth();

  // Minutes (rounded) from the current week's start on.
  static int weeklyMinutes(const std::vector<SportSession>& sessions, const QDateTime& now);
  // Totals of the four weeks ending with the current one, oldest first.
  static QList<qint64> last4WeekSeconds(const std::vector<SportSession>& sessions, const QDateTime& now);
  // Weeks in a row, from the current one back, whose total reaches the target.
  static int weeklyStreak(const std::vector<SportSession>& sessions, qint64 targetSeconds, const QDateTime& now);
  // Weeks of all time whose total reaches the target.
  static int goalHitWeeks(const std::vector<SportSession>& sessions, qint64 targetSeconds);
  static qint64 totalMinutesAllTime(const std::vector<SportSession>& sessions);

 private:
  std::shared_ptr<SessionRepository> _sessions;
};

extern const Provider<std::shared_ptr<SportRepository>> sportRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<SportRepository>);

}  // namespace pm
