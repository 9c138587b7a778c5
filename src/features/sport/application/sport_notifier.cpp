#include "features/sport/application/sport_notifier.h"

#include "core/async/clock.h"
#include "core/services/stats_publish.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/sport/data/sport_repository.h"

namespace pm {

std::vector<SportSession> SportNotifier::build(Ref& ref) {
  _repository = ref.watch(sportRepositoryProvider);
  return _repository->getAll();
}

void SportNotifier::_refreshViews(ProviderContainer& container) {
  container.invalidate(sportProvider);
  container.invalidate(sportProgressProvider);
  container.invalidate(todayTimelineProvider);
  container.invalidate(weekTimelineProvider);
}

Task<> SportNotifier::logSession(qint64 durationSeconds, QString sportType) {
  auto self = retain();
  ProviderContainer* container = &ref().container();
  auto repository = _repository;
  co_await repository->addSession(durationSeconds, std::move(sportType));
  _refreshViews(*container);
  triggerStatsPublish(*container);
}

Task<> SportNotifier::deleteSession(QString id) {
  auto self = retain();
  ProviderContainer* container = &ref().container();
  auto repository = _repository;
  co_await repository->deleteSession(std::move(id));
  _refreshViews(*container);
  triggerStatsPublish(*container);
}

Task<int> SportNotifier::syncFromHealth() {
  auto self = retain();
  ProviderContainer* container = &ref().container();
  auto repository = _repository;
  const int count = co_await repository->syncFromHealth();
  if (count > 0) {
    _refreshViews(*container);
    triggerStatsPublish(*container);
  }
  co_return count;
}

CategoryProgress sportProgressFrom(int targetMinutes, const std::vector<SportSession>& sessions, const QDateTime& now) {
  const qint64 targetSeconds = qint64(targetMinutes) * 60;
  CategoryProgress p;
  p.category = TrackingCategory::sport;
  const int minutes = SportRepository::weeklyMinutes(sessions, now);
  for (qint64 total : SportRepository::last4WeekSeconds(sessions, now))
    p.history.append(targetSeconds < 1 ? 0.0 : double(total) / double(targetSeconds));
  p.streak = SportRepository::weeklyStreak(sessions, targetSeconds, now);
  const int goalWeeks = SportRepository::goalHitWeeks(sessions, targetSeconds);
  p.level = CategoryLevel::fromXp(
      categoryXpFrom(goalWeeks, p.streak, double(SportRepository::totalMinutesAllTime(sessions))));
  p.label = QString::number(minutes) + QStringLiteral("min / ") + QString::number(targetMinutes) +
            QStringLiteral("min this week");
  p.progress = targetMinutes < 1 ? 0.0 : double(minutes) / targetMinutes;
  p.tracked = true;
  for (int back = 3; back >= 0; --back) p.historyLabels.append(LarchwellDateUtils::historyLabel(back, HistoryUnit::week));
  return p;
}

namespace {
Task<CategoryProgress> sportProgress(Ref& ref) {
  const CategorySettings settings = ref.watch(homeProvider);
  if (!settings.sportEnabled) co_return CategoryProgress::untracked(TrackingCategory::sport);
  const auto sessions = ref.read(sportRepositoryProvider)->getAll();
  co_return sportProgressFrom(settings.targetFor(TrackingCategory::sport), sessions, appClock().now().toLocalTime());
}
}  // namespace

const FutureProvider<CategoryProgress> sportProgressProvider{
    [](Ref& ref) -> Task<CategoryProgress> { return sportProgress(ref); }, {.name = "sportProgressProvider"}};

}  // namespace pm
