#include "features/screen_time/application/screen_time_progress.h"

#include "core/extensions/seconds_format.h"
#include "features/home/application/home_notifier.h"
#include "features/screen_time/application/categorized_usage_providers.h"
#include "features/screen_time/data/usage_repository.h"

#include <algorithm>
#include <cmath>

namespace pm {

CategoryProgress screenTimeProgressFrom(int targetMinutes, double countedSeconds,
                                        const QList<double>& history) {
  CategoryProgress p = CategoryProgress::untracked(TrackingCategory::screenTime);
  const qint64 minutes = std::llround(countedSeconds / 60.0);
  const double limitSeconds = double(targetMinutes) * 60.0;
  p.history.clear();
  for (double seconds : history) p.history.append(limitSeconds > 0 ? seconds / limitSeconds : 0.0);
  p.progress = targetMinutes > 0 ? double(minutes) / targetMinutes : 0.0;
  // A day under the limit with some use is a goal day; an empty day or one over the limit is not.
  int goalDays = 0;
  for (double ratio : p.history)
    if (ratio > 0 && ratio <= 1) ++goalDays;
  const double minutesLeft = std::round(std::clamp(1.0 - p.progress, 0.0, 1.0) * targetMinutes);
  p.level = CategoryLevel::from(goalDays, 0, minutesLeft);
  p.label = SecondsFormat::toHourMin(minutes) + QStringLiteral(" / ") +
            SecondsFormat::toHourMin(targetMinutes) + QStringLiteral(" limit");
  p.streak = 0;
  p.tracked = true;
  return p;
}

namespace {

Task<CategoryProgress> screenTimeProgress(Ref& ref) {
  const CategorySettings settings = ref.watch(homeProvider);
  if (!settings.screenTimeEnabled) co_return CategoryProgress::untracked(TrackingCategory::screenTime);
  const int target = settings.targetFor(TrackingCategory::screenTime);
  std::shared_ptr<UsageRepository> usage = ref.read(usageRepositoryProvider);
  const double counted = co_await ref.watchFuture(countedScreenTimeSecondsProvider);
  usage->pushCountedTotal(std::llround(counted));
  const QList<double> history = co_await ref.watchFuture(screenTimeHistorySecondsProvider);
  co_return screenTimeProgressFrom(target, counted, history);
}

}  // namespace

const FutureProvider<CategoryProgress> screenTimeProgressProvider{
    [](Ref& ref) -> Task<CategoryProgress> { return screenTimeProgress(ref); },
    {.name = "screenTimeProgressProvider"}};

}  // namespace pm
