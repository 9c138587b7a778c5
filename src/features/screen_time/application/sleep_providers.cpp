#include "features/screen_time/application/sleep_providers.h"

#include "core/extensions/seconds_format.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/application/home_notifier.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/screen_time/domain/sleep_inference.h"

namespace pm {

CategoryProgress sleepProgressFrom(int targetMinutes, const QList<std::optional<SleepRecord>>& last7Days,
                                   const std::optional<SleepRecord>& lastNight, const std::vector<SleepRecord>& all) {
  CategoryProgress p;
  p.category = TrackingCategory::sleep;
  for (const auto& night : last7Days)
    p.history.append(night && targetMinutes > 0 ? double(night->durationMinutes()) / targetMinutes : 0.0);
  const qint64 minutes = lastNight ? lastNight->durationMinutes() : 0;
  if (targetMinutes > 0) {
    p.streak = LarchwellDateUtils::consecutiveStreak(
        last7Days, [&](const std::optional<SleepRecord>& n) { return n && n->durationMinutes() >= targetMinutes; });
  }
  int goalNights = 0;
  double totalMinutes = 0;
  for (const SleepRecord& r : all) {
    if (targetMinutes > 0 && r.durationMinutes() >= targetMinutes) ++goalNights;
    totalMinutes += double(r.durationMinutes());
  }
  p.level = CategoryLevel::fromXp(categoryXpFrom(goalNights, p.streak, totalMinutes));
  p.label = lastNight ? SecondsFormat::toHourMin(minutes) + QStringLiteral(" / ") + SecondsFormat::toHourMin(targetMinutes)
                      : QStringLiteral("No data");
  p.progress = targetMinutes < 1 ? 0.0 : double(minutes) / targetMinutes;
  p.tracked = true;
  p.historyLabels = CategoryProgress::untracked(TrackingCategory::sleep).historyLabels;
  return p;
}

namespace {

Task<CategoryProgress> sleepProgress(Ref& ref) {
  const CategorySettings settings = ref.watch(homeProvider);
  const bool healthForSleep = ref.watch(healthSleepEnabledProvider);
  if (!settings.sleepEnabled) co_return CategoryProgress::untracked(TrackingCategory::sleep);
  const int target = settings.targetFor(TrackingCategory::sleep);
  std::shared_ptr<SleepHistoryRepository> repository = ref.read(sleepHistoryRepositoryProvider);
  co_await repository->autoDetectLastNight(settings.sleepBedtimeHour, healthForSleep, settings.sleepFromScreen,
                                           settings.sleepWakeHour);
  co_return sleepProgressFrom(target, repository->getLast7Days(), repository->getLastNight(), repository->getAll());
}

Task<std::optional<QString>> lastNightSource(Ref& ref) {
  co_await ref.watchFuture(sleepProgressProvider);
  const auto night = ref.read(sleepHistoryRepositoryProvider)->getLastNight();
  if (!night) co_return std::nullopt;
  co_return sleepSourceLabel(night->source);
}

}  // namespace

const FutureProvider<CategoryProgress> sleepProgressProvider{
    [](Ref& ref) -> Task<CategoryProgress> { return sleepProgress(ref); }, {.name = "sleepProgressProvider"}};

const FutureProvider<std::optional<QString>> lastNightSleepSourceProvider{
    [](Ref& ref) -> Task<std::optional<QString>> { return lastNightSource(ref); },
    {.name = "lastNightSleepSourceProvider"}};

}  // namespace pm
