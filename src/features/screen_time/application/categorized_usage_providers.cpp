#include "features/screen_time/application/categorized_usage_providers.h"

#include "core/async/clock.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/data/mac_usage_repository.h"
#include "features/screen_time/data/usage_repository.h"
#include "features/screen_time/domain/focus_interval.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/data/session_repository.h"
#include "platform/usage_tracker_channel.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

using Keys = QSet<QString>;

// Soft focus is held to 2^31 seconds; the arithmetic before the clamp is 64-bit.
constexpr qint64 kMaxSoftSeconds = qint64(1) << 31;

bool largerFirst(double a, double b) { return a > b; }

double sumSeconds(const QList<AppUsageEntry>& entries) {
  double sum = 0;
  for (const AppUsageEntry& e : entries) sum += e.seconds;
  return sum;
}

QList<SubcategorizedUsage> buildSubs(const QList<AppUsageEntry>& entries,
                                     const QHash<QString, QString>& subOf,
                                     const AppCategoryRepository& repository) {
  QList<QString> order;
  QHash<QString, QList<AppUsageEntry>> groups;
  for (const AppUsageEntry& e : entries) {
    const QString id = subOf.value(e.bundleId);
    if (!groups.contains(id)) order.append(id);
    groups[id].append(e);
  }
  QList<SubcategorizedUsage> subs;
  for (const QString& id : order) {
    QList<AppUsageEntry> group = groups.value(id);
    std::stable_sort(group.begin(), group.end(), [](const AppUsageEntry& a, const AppUsageEntry& b) {
      return largerFirst(a.seconds, b.seconds);
    });
    SubcategorizedUsage sub;
    if (!id.isEmpty()) sub.subcategory = repository.getSubcategoryById(id);
    sub.seconds = sumSeconds(group);
    sub.entries = std::move(group);
    subs.append(std::move(sub));
  }
  std::stable_sort(subs.begin(), subs.end(), [](const SubcategorizedUsage& a, const SubcategorizedUsage& b) {
    return largerFirst(a.seconds, b.seconds);
  });
  return subs;
}

QDateTime nowLocal() { return appClock().now().toLocalTime(); }

QDate logicalToday(int cutoff) { return LarchwellDateUtils::logicalDay(nowLocal(), cutoff).date(); }

QStringList keysFrom(const QDate& start, int days) {
  QStringList keys;
  keys.reserve(days);
  for (int i = 0; i < days; ++i) keys.append(LarchwellDateUtils::dateKey(start.addDays(i)));
  return keys;
}

int storedCutoff(Ref& ref) { return ref.read(categorySettingsRepositoryProvider)->get().dayCutoffHour; }

Task<> fetchIcon(std::shared_ptr<AppCategoryRepository> repository, QString bundleId) {
  const std::optional<QByteArray> icon = co_await UsageTrackerChannel::getAppIcon(bundleId);
  if (icon && !icon->isEmpty()) co_await repository->setDetectedAppIcon(bundleId, *icon);
}

Task<QList<AppUsageEntry>> usageFeed(Ref& ref) {
  co_await ref.watchFuture(macUsageTodayProvider);
  std::shared_ptr<UsageRepository> repository = ref.read(usageRepositoryProvider);
  co_await repository->upsertToday();
  co_return repository->mergedToday();
}

Task<QList<CategorizedUsage>> categorizedUsage(Ref& ref) {
  ref.watch(appCategoryProvider);
  std::shared_ptr<AppCategoryRepository> repository = ref.read(appCategoryRepositoryProvider);
  const QList<AppUsageEntry> feed = co_await ref.watchFuture(usageFeedProvider);
  QList<std::pair<QString, QString>> apps;
  apps.reserve(feed.size());
  for (const AppUsageEntry& e : feed) apps.append({e.appName, e.bundleId});
  co_await repository->recordApps(apps);
  for (const AppUsageEntry& e : feed) {
    const std::optional<DetectedApp> app = repository->getDetectedApp(e.bundleId);
    if (app && !app->icon) startDetached(fetchIcon(repository, e.bundleId));
  }
  co_return bucketUsage(feed, *repository);
}

Task<QList<CategorizedUsage>> categorizedUsageForView(Ref& ref, UsageView view) {
  ref.watch(appCategoryProvider);
  std::shared_ptr<AppCategoryRepository> categories = ref.read(appCategoryRepositoryProvider);
  std::shared_ptr<UsageRepository> usage = ref.read(usageRepositoryProvider);
  const int cutoff = storedCutoff(ref);
  const QStringList keys = dateKeysForView(view, cutoff, nowLocal());
  const QString todayKey = LarchwellDateUtils::dateKey(logicalToday(cutoff));
  co_await usage->backfillHistory(int(keys.size()));
  if (keys.contains(todayKey)) co_await ref.watchFuture(usageFeedProvider);
  co_return bucketUsage(usage->mergedAcross(keys), *categories);
}

Task<double> countedScreenTimeSeconds(Ref& ref) {
  const Keys keys = ref.watch(screenTimeSelectionProvider);
  const QList<CategorizedUsage> usage = co_await ref.watchFuture(categorizedUsageProvider);
  double sum = 0;
  for (const CategorizedUsage& u : usage) sum += countedSecondsFor(u, keys);
  co_return sum;
}

Task<QList<double>> screenTimeHistorySeconds(Ref& ref) {
  ref.watch(appCategoryProvider);
  const Keys keys = ref.watch(screenTimeSelectionProvider);
  std::shared_ptr<UsageRepository> usage = ref.read(usageRepositoryProvider);
  std::shared_ptr<AppCategoryRepository> categories = ref.read(appCategoryRepositoryProvider);
  const int cutoff = storedCutoff(ref);
  co_await usage->backfillHistory(7);
  const AppResolver resolver = categories->buildResolver();
  const QStringList days = keysFrom(logicalToday(cutoff).addDays(-6), 7);
  const QMap<QString, QList<AppUsageEntry>> byDay = usage->mergedByDate(days);
  QList<double> history;
  for (const QString& day : days)
    history.append(countedForEntries(byDay.value(day), *categories, resolver, keys));
  history.back() = co_await ref.watchFuture(countedScreenTimeSecondsProvider);
  co_return history;
}

bool isFocus(const std::optional<CategoryHit>& hit, const Keys& focus) {
  if (!hit) return false;
  if (focus.contains(catKey(hit->categoryId))) return true;
  return !hit->subcategory.isEmpty() && focus.contains(subKey(hit->subcategory));
}

// Hard study sessions that ended since the calendar midnight, and the running timer.
QList<FocusInterval> todayHardSpans(const SessionRepository& sessions, const TimerState& timer) {
  const QDateTime now = nowLocal();
  const qint64 midnightMs = LarchwellDateUtils::atHour(now.date(), 0).toMSecsSinceEpoch();
  // Sessions dated over two days back ended before midnight in any time zone: the date costs far less
  // than the conversion to epoch time, and the history holds thousands of them.
  const QDate longBefore = now.date().addDays(-2);
  QList<FocusInterval> spans;
  for (const Session& s : sessions.getAll()) {
    if (s.source == QLatin1String("soft") || s.category == QLatin1String("sport")) continue;
    if (s.completedAt.date() < longBefore) continue;
    const qint64 endMs = s.completedAt.toMSecsSinceEpoch();
    if (endMs < midnightMs) continue;
    const double end = double(endMs) / 1000.0;
    spans.append({end - double(s.durationSeconds), end});
  }
  if (timer.isRunning() && timer.startedAtEpoch > 0)
    spans.append({double(timer.startedAtEpoch), double(now.toMSecsSinceEpoch()) / 1000.0});
  return spans;
}

QDateTime atSeconds(double seconds) { return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0)); }

Task<double> softFocusSync(Ref& ref) {
  const Keys focus = ref.watch(focusSelectionProvider);
  std::shared_ptr<SessionRepository> sessions = ref.read(sessionRepositoryProvider);
  std::shared_ptr<AppCategoryRepository> categories = ref.read(appCategoryRepositoryProvider);
  const int cutoff = storedCutoff(ref);
  const QList<CategorizedUsage> usage = co_await ref.watchFuture(categorizedUsageProvider);
  const TimerState timer = ref.read(timerProvider);

  if (focus.isEmpty()) {
    co_await sessions->replaceSoftSessionsForToday({});
    co_await sessions->upsertSoftSessionForToday(0, cutoff);
    co_return 0.0;
  }

  const QList<UsageSegment> segments = co_await UsageTrackerChannel::getSegments(QString());
  if (!segments.isEmpty()) {
    const AppResolver resolver = categories->buildResolver();
    QList<FocusInterval> spans;
    for (const UsageSegment& s : segments)
      if (isFocus(resolver(s.bundleId, s.bundleId), focus)) spans.append({s.start, s.end});
    const QList<FocusInterval> soft =
        subtractIntervals(mergeIntervals(spans), todayHardSpans(*sessions, timer));
    std::vector<SoftSpan> toStore;
    toStore.reserve(std::size_t(soft.size()));
    for (const FocusInterval& i : soft) toStore.push_back(SoftSpan{atSeconds(i.start), atSeconds(i.end)});
    co_await sessions->replaceSoftSessionsForToday(std::move(toStore));
    co_return totalSeconds(soft);
  }

  double counted = 0;
  for (const CategorizedUsage& u : usage) counted += countedSecondsFor(u, focus);
  qint64 seconds = std::llround(counted) - sessions->todayHardStudySeconds(cutoff);
  if (timer.isRunning()) seconds -= timer.elapsedSeconds;
  seconds = std::clamp<qint64>(seconds, 0, kMaxSoftSeconds);
  co_await sessions->upsertSoftSessionForToday(seconds, cutoff);
  co_return double(seconds);
}

}  // namespace

QList<CategorizedUsage> bucketUsage(const QList<AppUsageEntry>& entries,
                                    const AppCategoryRepository& repository, const AppResolver& resolver) {
  const AppResolver resolve = resolver ? resolver : repository.buildResolver();
  QHash<QString, QList<AppUsageEntry>> groups;
  QList<AppUsageEntry> none;
  QHash<QString, QString> subOf;
  for (const AppUsageEntry& e : entries) {
    const std::optional<CategoryHit> hit = resolve(e.bundleId, e.appName);
    if (!hit) {
      none.append(e);
      continue;
    }
    groups[hit->categoryId].append(e);
    subOf.insert(e.bundleId, hit->subcategory);
  }
  QList<CategorizedUsage> out;
  if (!groups.isEmpty())
    for (const AppCategory& category : repository.getCategories()) {
      const auto group = groups.constFind(category.id);
      if (group == groups.constEnd()) continue;
      out.append(
          CategorizedUsage{category, *group, sumSeconds(*group), buildSubs(*group, subOf, repository)});
    }
  std::stable_sort(out.begin(), out.end(), [](const CategorizedUsage& a, const CategorizedUsage& b) {
    return largerFirst(a.seconds, b.seconds);
  });
  if (!none.isEmpty()) out.append(CategorizedUsage{std::nullopt, none, sumSeconds(none), {}});
  return out;
}

QStringList dateKeysForView(const UsageView& view, int dayCutoffHour, const QDateTime& now) {
  switch (view.granularity) {
    case UsageGranularity::week:
      return keysFrom(LarchwellDateUtils::startOfWeek(now).date().addDays(-77), 84);
    case UsageGranularity::hour:
      return {LarchwellDateUtils::dateKey(
          view.anchor ? *view.anchor : LarchwellDateUtils::logicalDay(now, dayCutoffHour).date())};
    case UsageGranularity::day:
      if (view.anchor)
        return keysFrom(LarchwellDateUtils::startOfWeek(LarchwellDateUtils::atHour(*view.anchor, 12)).date(),
                        7);
      return keysFrom(LarchwellDateUtils::logicalDay(now, dayCutoffHour).date().addDays(-6), 7);
  }
  return {};
}

double countedForEntries(const QList<AppUsageEntry>& entries, const AppCategoryRepository& repository,
                         const AppResolver& resolver, const QSet<QString>& keys) {
  double sum = 0;
  for (const CategorizedUsage& u : bucketUsage(entries, repository, resolver))
    sum += countedSecondsFor(u, keys);
  return sum;
}

const FutureProvider<QList<AppUsageEntry>> usageFeedProvider{
    [](Ref& ref) -> Task<QList<AppUsageEntry>> { return usageFeed(ref); }, {.name = "usageFeedProvider"}};

const FutureProvider<QList<CategorizedUsage>> categorizedUsageProvider{
    [](Ref& ref) -> Task<QList<CategorizedUsage>> { return categorizedUsage(ref); },
    {.name = "categorizedUsageProvider"}};

const FutureProviderFamily<QList<CategorizedUsage>, UsageView> categorizedUsageForViewProvider{
    [](Ref& ref, const UsageView& view) -> Task<QList<CategorizedUsage>> {
      return categorizedUsageForView(ref, view);
    },
    {.name = "categorizedUsageForViewProvider"}};

void SelectionToggle::toggle(const QString& key, bool selected) {
  QSet<QString> next = state();
  if (selected) {
    next.insert(key);
  } else {
    next.remove(key);
  }
  setState(next);
  startDetached(persist(std::move(next)));
}

QSet<QString> ScreenTimeSelection::build(Ref& ref) {
  const QStringList keys = ref.watch(homeProvider).screenTimeCountedKeys;
  return QSet<QString>(keys.begin(), keys.end());
}

Task<> ScreenTimeSelection::persist(QSet<QString> keys) {
  auto self = retain();
  HomeNotifier& home = ref().readNotifier(homeProvider);
  co_await home.setScreenTimeCountedKeys(keys);
}

QSet<QString> FocusSelection::build(Ref& ref) {
  const QStringList keys = ref.watch(homeProvider).focusCountedKeys;
  return QSet<QString>(keys.begin(), keys.end());
}

Task<> FocusSelection::persist(QSet<QString> keys) {
  auto self = retain();
  HomeNotifier& home = ref().readNotifier(homeProvider);
  co_await home.setFocusCountedKeys(keys);
}

const FutureProvider<double> countedScreenTimeSecondsProvider{
    [](Ref& ref) -> Task<double> { return countedScreenTimeSeconds(ref); },
    {.name = "countedScreenTimeSecondsProvider"}};

const FutureProvider<QList<double>> screenTimeHistorySecondsProvider{
    [](Ref& ref) -> Task<QList<double>> { return screenTimeHistorySeconds(ref); },
    {.name = "screenTimeHistorySecondsProvider"}};

const FutureProvider<double> softFocusSyncProvider{
    [](Ref& ref) -> Task<double> { return softFocusSync(ref); }, {.name = "softFocusSyncProvider"}};

}  // namespace pm
