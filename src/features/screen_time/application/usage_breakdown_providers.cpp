#include "features/screen_time/application/usage_breakdown_providers.h"

#include "core/async/clock.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/data/category_settings_repository.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/data/mac_usage_repository.h"
#include "features/screen_time/data/usage_repository.h"
#include "platform/usage_tracker_channel.h"

#include <array>

namespace pm {

namespace {

using CategoryOf = std::function<std::optional<QString>(const QString& key, const QString& name)>;

CategoryOf categoryResolver(const AppCategoryRepository& repository) {
  AppResolver resolve = repository.buildResolver();
  return [resolve](const QString& key, const QString& name) -> std::optional<QString> {
    if (auto hit = resolve(key, name)) return hit->categoryId;
    return std::nullopt;
  };
}

void addCategorized(SecondsByCategory& into, const QList<AppUsageEntry>& entries,
                    const CategoryOf& categoryOf) {
  for (const AppUsageEntry& e : entries) into[categoryOf(e.bundleId, e.appName)] += e.seconds;
}

UsageBreakdown buildBreakdown(QList<UsageBin> bins, QList<AppCategory> categories, QString title) {
  UsageBreakdown b;
  b.hasData = std::any_of(bins.begin(), bins.end(), [](const UsageBin& bin) { return bin.total() > 0; });
  b.bins = std::move(bins);
  b.categories = std::move(categories);
  b.title = std::move(title);
  return b;
}

QStringList keysOf(const QDate& start, int days) {
  QStringList keys;
  for (int i = 0; i < days; ++i) keys.append(LarchwellDateUtils::dateKey(start.addDays(i)));
  return keys;
}

struct Sources {
  std::shared_ptr<AppCategoryRepository> categories;
  std::shared_ptr<UsageRepository> usage;
  int cutoff = 0;
};

Sources sourcesOf(Ref& ref) {
  ref.watch(appCategoryProvider);
  return {ref.read(appCategoryRepositoryProvider), ref.read(usageRepositoryProvider),
          ref.read(categorySettingsRepositoryProvider)->get().dayCutoffHour};
}

Task<UsageBreakdown> quarterByWeek(Sources s) {
  co_await s.usage->backfillHistory(84);
  const CategoryOf categoryOf = categoryResolver(*s.categories);
  const QDate thisMonday = LarchwellDateUtils::startOfWeek(appClock().now().toLocalTime()).date();
  const QDate first = thisMonday.addDays(-77);
  const QStringList keys = keysOf(first, 84);
  const QMap<QString, QList<AppUsageEntry>> byDay = s.usage->mergedByDate(keys);
  QList<UsageBin> bins;
  for (int week = 0; week < 12; ++week) {
    const QDate monday = first.addDays(7 * week);
    UsageBin bin;
    for (int d = 0; d < 7; ++d)
      addCategorized(bin.secondsByCategory, byDay.value(keys[week * 7 + d]), categoryOf);
    bin.label = shortDate(monday);
    bin.rangeLabel = shortDate(monday) + QStringLiteral(" - ") + shortDate(monday.addDays(6));
    bin.isCurrent = week == 11;
    bin.date = monday;
    bins.append(std::move(bin));
  }
  co_return buildBreakdown(std::move(bins), s.categories->getCategories(), QStringLiteral("Last 12 weeks"));
}

Task<UsageBreakdown> weekByDay(Sources s, std::optional<QDate> anchor) {
  const QDate today = LarchwellDateUtils::logicalDay(appClock().now().toLocalTime(), s.cutoff).date();
  QDate first;
  QString title;
  if (anchor) {
    first = LarchwellDateUtils::startOfWeek(LarchwellDateUtils::atHour(*anchor, 12)).date();
    title =
        QStringLiteral("Week of ") + shortDate(first) + QStringLiteral(" - ") + shortDate(first.addDays(6));
  } else {
    co_await s.usage->backfillHistory(7);
    first = today.addDays(-6);
    title = QStringLiteral("Last 7 days");
  }
  static const std::array<const char*, 7> names{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const CategoryOf categoryOf = categoryResolver(*s.categories);
  const QStringList keys = keysOf(first, 7);
  const QMap<QString, QList<AppUsageEntry>> byDay = s.usage->mergedByDate(keys);
  QList<UsageBin> bins;
  for (int i = 0; i < 7; ++i) {
    const QDate day = first.addDays(i);
    UsageBin bin;
    bin.label = QString::fromLatin1(names[day.dayOfWeek() - 1]);
    bin.rangeLabel = shortDate(day);
    bin.isCurrent = day == today;
    bin.date = day;
    addCategorized(bin.secondsByCategory, byDay.value(keys[i]), categoryOf);
    bins.append(std::move(bin));
  }
  co_return buildBreakdown(std::move(bins), s.categories->getCategories(), title);
}

Task<UsageBreakdown> dayBreakdown(Ref& ref, Sources s, std::optional<QDate> anchor) {
  const QDateTime now = appClock().now().toLocalTime();
  const QDate today = LarchwellDateUtils::logicalDay(now, s.cutoff).date();
  const QDate day = anchor ? *anchor : today;
  const bool isToday = day == today;
  QString title;
  if (isToday) {
    title = QStringLiteral("Hours today");
    co_await ref.watchFuture(macUsageTodayProvider);
  } else {
    title = QStringLiteral("Hours on ") + shortDate(day);
  }
  QList<UsageSegment> segments = co_await UsageTrackerChannel::getSegments(LarchwellDateUtils::dateKey(day));
  if (s.cutoff > 0)
    segments.append(co_await UsageTrackerChannel::getSegments(LarchwellDateUtils::dateKey(day.addDays(1))));
  const CategoryOf categoryOf = categoryResolver(*s.categories);
  const auto byKey = [&categoryOf](const QString& key) { return categoryOf(key, key); };
  const double dayStart = double(LarchwellDateUtils::atHour(day, s.cutoff).toMSecsSinceEpoch()) / 1000.0;
  const double dayEnd =
      double(LarchwellDateUtils::atHour(day.addDays(1), s.cutoff).toMSecsSinceEpoch()) / 1000.0;
  const QList<SecondsByCategory> hours = binSegmentsByHour(segments, byKey, dayStart, dayEnd);
  const int currentBin = (now.time().hour() + 24 - s.cutoff) % 24;
  QList<UsageBin> bins;
  for (int i = 0; i < 24; ++i) {
    const int h = (i + s.cutoff) % 24;
    UsageBin bin;
    bin.label = i % 6 == 0 ? hourLabel(h) : QString();
    bin.rangeLabel = hourLabel(h) + QStringLiteral(" - ") + hourLabel((i + 1 + s.cutoff) % 24);
    bin.isCurrent = isToday && i == currentBin;
    bin.secondsByCategory = hours[i];
    bins.append(std::move(bin));
  }
  co_return buildBreakdown(std::move(bins), s.categories->getCategories(), title);
}

Task<UsageBreakdown> usageBreakdown(Ref& ref, UsageView view) {
  Sources s = sourcesOf(ref);
  switch (view.granularity) {
    case UsageGranularity::week: co_return co_await quarterByWeek(s);
    case UsageGranularity::day: co_return co_await weekByDay(s, view.anchor);
    case UsageGranularity::hour: break;
  }
  co_return co_await dayBreakdown(ref, s, view.anchor);
}

}  // namespace

QString shortDate(const QDate& date) {
  return QString::number(date.day()) + QLatin1Char('/') + QString::number(date.month());
}

const FutureProviderFamily<UsageBreakdown, UsageView> usageBreakdownProvider{
    [](Ref& ref, const UsageView& view) -> Task<UsageBreakdown> { return usageBreakdown(ref, view); },
    {.name = "usageBreakdownProvider"}};

}  // namespace pm
