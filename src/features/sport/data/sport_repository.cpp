#include "features/sport/data/sport_repository.h"

#include "core/async/clock.h"
#include "core/store/open_box_safe.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/sport/data/health_bridge.h"
#include "features/timer/data/session_repository.h"

#include <cmath>
#include <map>

namespace pm {

namespace {

const QString kSport = QStringLiteral("sport");

SportSession toSport(const Session& s) {
  return SportSession{s.id, s.sportType, s.durationSeconds, s.completedAt.addSecs(-s.durationSeconds),
                      s.syncedToServer};
}

QDate weekStartDate(const QDateTime& moment) { return LarchwellDateUtils::startOfWeek(moment).date(); }

std::map<QDate, qint64> weekTotals(const std::vector<SportSession>& sessions) {
  std::map<QDate, qint64> totals;
  for (const SportSession& s : sessions) totals[weekStartDate(s.startedAt)] += s.durationSeconds;
  return totals;
}

}  // namespace

Task<> SportRepository::init(store::BoxStore& store) {
  co_await store::openBoxSafe<SportSession>(QStringLiteral("sport_sessions"), store);
}

SportRepository::SportRepository(std::shared_ptr<SessionRepository> sessions) : _sessions(std::move(sessions)) {}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<SportRepository>);
const Provider<std::shared_ptr<SportRepository>> sportRepositoryProvider{
    [](Ref& ref) { return std::make_shared<SportRepository>(ref.watch(sessionRepositoryProvider)); },
    {.name = "sportRepositoryProvider"}};

std::vector<SportSession> SportRepository::getAll() const {
  std::vector<SportSession> out;
  for (const Session& s : _sessions->getAll())
    if (s.category == kSport) out.push_back(toSport(s));
  return out;
}

Task<SportSession> SportRepository::addSession(qint64 durationSeconds, QString sportType) {
  SaveSessionOptions options;
  options.completedAt = appClock().now().toLocalTime().addSecs(durationSeconds);
  options.category = kSport;
  options.sportType = std::move(sportType);
  auto sessions = _sessions;
  const Session saved = co_await sessions->saveSession(true, durationSeconds, options);
  co_return toSport(saved);
}

Task<> SportRepository::deleteSession(QString id) {
  auto sessions = _sessions;
  co_await sessions->deleteSession(id);
}

Task<int> SportRepository::syncFromHealth() {
  HealthWorkoutTracker tracker;
  const QList<WorkoutRecord> workouts = co_await tracker.getWorkouts();
  if (workouts.isEmpty()) co_return 0;
  // A health store that yields workouts would start here from the sport sessions already stored.
  co_return 0;
}

int SportRepository::weeklyMinutes(const std::vector<SportSession>& sessions, const QDateTime& now) {
  const QDateTime weekStart = LarchwellDateUtils::startOfWeek(now);
  qint64 seconds = 0;
  for (const SportSession& s : sessions)
    if (s.startedAt >= weekStart) seconds += s.durationSeconds;
  return int(std::llround(double(seconds) / 60.0));
}

QList<qint64> SportRepository::last4WeekSeconds(const std::vector<SportSession>& sessions, const QDateTime& now) {
  const QDate current = weekStartDate(now);
  QList<QDateTime> starts;
  for (int back = 3; back >= 0; --back) starts.append(LarchwellDateUtils::atHour(current.addDays(-7 * back), 0));
  QList<qint64> totals(4, 0);
  for (const SportSession& s : sessions) {
    for (int i = 3; i >= 0; --i) {
      if (starts[i] <= s.startedAt) {
        totals[i] += s.durationSeconds;
        break;
      }
    }
  }
  return totals;
}

int SportRepository::weeklyStreak(const std::vector<SportSession>& sessions, qint64 targetSeconds,
                                  const QDateTime& now) {
  if (targetSeconds < 1) return 0;
  const std::map<QDate, qint64> totals = weekTotals(sessions);
  int streak = 0;
  for (QDate week = weekStartDate(now);; week = week.addDays(-7)) {
    auto it = totals.find(week);
    if (it == totals.end() || it->second < targetSeconds) break;
    ++streak;
  }
  return streak;
}

int SportRepository::goalHitWeeks(const std::vector<SportSession>& sessions, qint64 targetSeconds) {
  if (targetSeconds < 1) return 0;
  int weeks = 0;
  for (const auto& [week, total] : weekTotals(sessions))
    if (total >= targetSeconds) ++weeks;
  return weeks;
}

qint64 SportRepository::totalMinutesAllTime(const std::vector<SportSession>& sessions) {
  qint64 seconds = 0;
  for (const SportSession& s : sessions) seconds += s.durationSeconds;
  return seconds / 60;
}

}  // namespace pm
