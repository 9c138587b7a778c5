// Categorized usage, counted selections, soft focus, the usage breakdown and the screen-time progress,
// on a local store with the usage-tracker channel answered by the test.
#include "core/store/box_store.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/application/categorized_usage_providers.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/usage_breakdown_providers.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/data/mac_usage_repository.h"
#include "features/screen_time/data/usage_repository.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/data/default_session_repository.h"
#include "platform/method_channel.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pm::test {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
double secs(const QDateTime& t) { return t.toMSecsSinceEpoch() / 1000.0; }

// The timer holder with a fixed state.
class FixedTimer : public TimerNotifier {
 public:
  explicit FixedTimer(TimerState s) : _s(s) {}
  TimerState build(Ref&) override { return _s; }

 private:
  TimerState _s;
};

class CategorizedUsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    time.clock().setNow(at(2026, 6, 3, 14));
    store.init(dir.path());
    store.registerAdapter<AppCategory>();
    store.registerAdapter<AppSubcategory>();
    store.registerAdapter<RuleMatchType>();
    store.registerAdapter<AppCategoryRule>();
    store.registerAdapter<DetectedApp>();
    store.registerAdapter<AppUsageRecord>();
    store.registerAdapter<CategorySettings>();
    store.registerAdapter<Session>();
    runSync(CategorySettingsRepository::init(store));
    runSync(UsageRepository::init(store));
    runSync(DefaultSessionRepository::init(store));
    store.openBox<AppCategory>("app_categories");
    store.openBox<AppCategoryRule>("app_category_rules");
    store.openBox<DetectedApp>("detected_apps");
    store.openBox<AppSubcategory>("app_subcategories");
    categories = std::make_shared<AppCategoryRepository>(nullptr, store);
    settings = std::make_shared<CategorySettingsRepository>(nullptr, store);
    usage = std::make_shared<UsageRepository>(nullptr, settings, nullptr, store);
    sessions = DefaultSessionRepository::fromStore(nullptr, store);

    // A: "work" (sub S through a1), B: "fun"; "orphan" goes to a category that is not stored.
    runSync(categories->saveCategory({"A", "Work", 0xFF000001, 0}));
    runSync(categories->saveCategory({"B", "Fun", 0xFF000002, 1}));
    runSync(categories->saveSubcategory({"S", "A", "Docs", 0xFF000003}));
    AppCategoryRule r;
    r.storedMatchType = RuleMatchType::exact;
    const auto rule = [&](const char* id, const char* pattern, const char* cat, const char* sub) {
      r.id = id;
      r.pattern = pattern;
      r.categoryId = cat;
      r.subcategory = sub;
      runSync(categories->saveRule(r));
    };
    rule("r1", "a1", "A", "S");
    rule("r2", "a2", "A", "");
    rule("r3", "b", "B", "");
    rule("r4", "orphan", "gone", "");
    rule("r5", "z", "A", "gone");

    MethodChannel::setHandler(
        kUsageTrackerChannel, [this](const QString& method, const QVariant& args) -> Task<QVariant> {
          const QString key = args.toMap().value(QStringLiteral("date")).toString();
          asked << method + QLatin1Char(' ') + key;
          if (method == QStringLiteral("getSegments")) {
            QVariantList rows;
            const QString day =
                key.isEmpty() ? LarchwellDateUtils::dateKey(appClock().now().toLocalTime()) : key;
            for (const UsageSegment& s : files.value(day))
              rows << QVariant(QVariantList{s.bundleId, s.start, s.end});
            co_return rows;
          }
          co_return QVariant();
        });
  }
  void TearDown() override {
    container.reset();
    drainBackgroundWrites();
    MethodChannel::setHandler(kUsageTrackerChannel, {});
    clearAppNameCacheForTests();
    store.closeAll();
  }
  ProviderContainer& c(TimerState timer = TimerState::idle()) {
    if (!container)
      container = std::make_unique<ProviderContainer>(std::vector<Override>{
          appCategoryRepositoryProvider.overrideWithValue(categories),
          categorySettingsRepositoryProvider.overrideWithValue(settings),
          usageRepositoryProvider.overrideWithValue(usage),
          sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
          macUsageTodayProvider.overrideWithValue({}),
          timerProvider.overrideWith([timer] { return std::make_shared<FixedTimer>(timer); }),
      });
    return *container;
  }
  void stored(const QString& day, const QString& key, double seconds) {
    store.openedBox<AppUsageRecord>("app_usage")
        ->put(day + "/" + key, AppUsageRecord{day, key, key, seconds, QStringLiteral("mac")});
  }
  void use(const QString& key, const QDateTime& from, const QDateTime& to) {
    files[LarchwellDateUtils::dateKey(from)].append(UsageSegment{key, secs(from), secs(to)});
  }
  void setSettings(int cutoff, QStringList focus, QStringList counted = {}) {
    runSync(settings->update([&](CategorySettings& s) {
      s.dayCutoffHour = cutoff;
      s.focusCountedKeys = focus;
      s.screenTimeCountedKeys = counted;
      s.screenTimeEnabled = true;
    }));
  }
  std::vector<Session> soft() {
    std::vector<Session> out;
    for (const Session& s : sessions->getAll())
      if (s.source == QStringLiteral("soft")) out.push_back(s);
    std::sort(out.begin(), out.end(),
              [](const Session& a, const Session& b) { return a.completedAt < b.completedAt; });
    return out;
  }
  void hard(const QDateTime& from, const QDateTime& to) {
    SaveSessionOptions o;
    o.completedAt = to;
    runSync(sessions->saveSession(true, from.secsTo(to), o));
  }

  VirtualTime time;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<AppCategoryRepository> categories;
  std::shared_ptr<CategorySettingsRepository> settings;
  std::shared_ptr<UsageRepository> usage;
  std::shared_ptr<DefaultSessionRepository> sessions;
  std::unique_ptr<ProviderContainer> container;
  QMap<QString, QList<UsageSegment>> files;
  QStringList asked;
};

QList<AppUsageEntry> entries(std::initializer_list<std::pair<const char*, double>> list) {
  QList<AppUsageEntry> out;
  for (const auto& [key, seconds] : list) out.append(AppUsageEntry{key, key, seconds});
  return out;
}

TEST_F(CategorizedUsageTest, BucketingAndCounting) {
  const QList<CategorizedUsage> u = bucketUsage(
      entries({{"a2", 50}, {"u", 10}, {"a1", 100}, {"orphan", 70}, {"b", 300}, {"z", 5}}), *categories);
  ASSERT_EQ(u.size(), 3);
  EXPECT_EQ(u[0].category->id, QStringLiteral("B"));
  EXPECT_EQ(u[1].category->id, QStringLiteral("A"));
  EXPECT_FALSE(u[2].category);  // uncategorised last, whatever its size
  EXPECT_EQ(u[1].seconds, 155);
  EXPECT_EQ(u[1].entries.size(), 3);  // input order
  EXPECT_EQ(u[1].entries[0].bundleId, QStringLiteral("a2"));
  ASSERT_EQ(u[1].subs.size(), 3);  // S 100, none 50, the gone sub 5
  EXPECT_EQ(u[1].subs[0].subcategory->id, QStringLiteral("S"));
  EXPECT_FALSE(u[1].subs[1].subcategory);
  EXPECT_FALSE(u[1].subs[2].subcategory);
  EXPECT_EQ(u[2].seconds, 10);  // orphan is in no share

  struct Case {
    QSet<QString> keys;
    double a;
    double uncat;
  };
  for (const Case& k : std::vector<Case>{{{"cat:A"}, 155, 0},
                                         {{"sub:S"}, 100, 0},
                                         {{"sub:gone"}, 0, 0},
                                         {{"cat:__uncat__"}, 0, 10},
                                         {{"cat:A", "sub:S"}, 155, 0}}) {
    EXPECT_EQ(countedSecondsFor(u[1], k.keys), k.a);
    EXPECT_EQ(countedSecondsFor(u[2], k.keys), k.uncat);
  }
}

TEST_F(CategorizedUsageTest, ViewKeys) {
  const QDateTime wed = at(2026, 6, 3, 1, 30);
  const QStringList week = dateKeysForView({UsageGranularity::week, std::nullopt}, 3, wed);
  ASSERT_EQ(week.size(), 84);
  EXPECT_EQ(week.front(), QStringLiteral("2026-03-16"));
  EXPECT_EQ(week.back(), QStringLiteral("2026-06-07"));  // this week's Sunday
  EXPECT_EQ(dateKeysForView({UsageGranularity::hour, std::nullopt}, 3, wed), QStringList{"2026-06-02"});
  const QStringList days = dateKeysForView({UsageGranularity::day, QDate(2026, 3, 29)}, 3, wed);
  EXPECT_EQ(days.front(), QStringLiteral("2026-03-23"));
  EXPECT_EQ(days.back(), QStringLiteral("2026-03-29"));
  EXPECT_EQ(dateKeysForView({UsageGranularity::day, std::nullopt}, 3, wed).front(),
            QStringLiteral("2026-05-27"));
}

TEST_F(CategorizedUsageTest, FeedCountsAndHistory) {
  setSettings(3, {}, {"cat:A", "cat:__uncat__"});
  stored("2026-06-03", "a1", 600);
  stored("2026-06-03", "u", 60);
  stored("2026-06-03", "b", 900);
  stored("2026-06-01", "a2", 120);
  EXPECT_EQ(runSync(c().future(usageFeedProvider)).size(), 3);
  EXPECT_EQ(runSync(c().future(countedScreenTimeSecondsProvider)), 660);
  EXPECT_EQ(runSync(c().future(screenTimeHistorySecondsProvider)), (QList<double>{0, 0, 0, 0, 120, 0, 660}));
  EXPECT_EQ(categories->getAllDetectedApps().size(), 3);  // recorded from the feed

  // A toggle changes the selection at once and the stored settings after the write.
  c().notifier(screenTimeSelectionProvider).toggle("cat:B", true);
  EXPECT_TRUE(c().read(screenTimeSelectionProvider).contains("cat:B"));
  drainBackgroundWrites();
  EXPECT_TRUE(settings->get().screenTimeCountedKeys.contains("cat:B"));
}

TEST_F(CategorizedUsageTest, SoftFocusOnSegmentsSubtractsStudyAndIsStable) {
  setSettings(3, {"cat:A", "cat:__uncat__"});
  stored("2026-06-03", "a1", 3600);
  use("a1", at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  use("a2", at(2026, 6, 3, 9, 30), at(2026, 6, 3, 11));
  use("u", at(2026, 6, 3, 12), at(2026, 6, 3, 13));  // no rule: never focus
  hard(at(2026, 6, 3, 9, 45), at(2026, 6, 3, 10, 15));
  EXPECT_EQ(runSync(c().future(softFocusSyncProvider)), 5400);
  const auto first = soft();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].completedAt, at(2026, 6, 3, 9, 45));
  EXPECT_EQ(first[0].durationSeconds, 45 * 60);
  EXPECT_EQ(first[1].completedAt, at(2026, 6, 3, 11));

  c().invalidate(softFocusSyncProvider);
  EXPECT_EQ(runSync(c().future(softFocusSyncProvider)), 5400);
  const auto again = soft();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].id, first[0].id);

  // An empty selection removes them and asks for no segments.
  asked.clear();
  runSync(settings->update([](CategorySettings& s) { s.focusCountedKeys.clear(); }));
  c().invalidate(homeProvider);
  EXPECT_EQ(runSync(c().future(softFocusSyncProvider)), 0);
  EXPECT_TRUE(soft().empty());
  EXPECT_FALSE(asked.contains(QStringLiteral("getSegments ")));  // today's segments are never asked
}

TEST_F(CategorizedUsageTest, SoftFocusOnBucketsNeverGoesNegative) {
  setSettings(3, {"cat:__uncat__"});
  stored("2026-06-03", "u", 3000);
  hard(at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  EXPECT_EQ(runSync(c().future(softFocusSyncProvider)), 0);
  EXPECT_TRUE(soft().empty());
}

TEST_F(CategorizedUsageTest, SoftFocusAfterMidnightBooksTheLogicalDayOnce) {
  // 00:30 with cut-off 3: the usage of the logical day that began yesterday at 03:00, less its study.
  setSettings(3, {"cat:A"});
  time.clock().setNow(at(2026, 6, 2, 22));
  stored("2026-06-02", "a2", 3600);
  EXPECT_EQ(runSync(c().future(softFocusSyncProvider)), 3600);
  ASSERT_EQ(soft().size(), 1u);

  time.clock().setNow(at(2026, 6, 3, 0, 30));
  stored("2026-06-02", "a1", 5400);
  hard(at(2026, 6, 2, 23), at(2026, 6, 2, 23, 30));
  c().invalidate(usageFeedProvider);
  EXPECT_EQ(runSync(c().future(softFocusSyncProvider)), 9000 - 1800);
  const auto s = soft();
  ASSERT_EQ(s.size(), 1u);  // replaced, not booked beside yesterday's
  EXPECT_EQ(s[0].durationSeconds, 7200);
  EXPECT_LE(s[0].completedAt, at(2026, 6, 2, 23));  // before the hard session

  // The running timer's seconds count as study too.
  container.reset();
  TimerState running = TimerState::idle();
  running.status = TimerStatus::running;
  running.elapsedSeconds = 600;
  EXPECT_EQ(runSync(c(running).future(softFocusSyncProvider)), 6600);
  EXPECT_EQ(soft().size(), 1u);
}

TEST_F(CategorizedUsageTest, HourBreakdownWithCutoff) {
  setSettings(3, {});
  time.clock().setNow(at(2026, 6, 4, 1, 30));  // logical day 3 June
  use("a1", at(2026, 6, 3, 2, 30), at(2026, 6, 3, 4, 15));
  use("b", at(2026, 6, 4, 0, 0), at(2026, 6, 4, 0, 10));
  const UsageBreakdown b =
      runSync(c().future(usageBreakdownProvider({UsageGranularity::hour, std::nullopt})));
  EXPECT_EQ(b.title, QStringLiteral("Hours today"));
  ASSERT_EQ(b.bins.size(), 24);
  EXPECT_EQ(b.bins[0].secondsByCategory.at(QStringLiteral("A")), 3600);
  EXPECT_EQ(b.bins[1].secondsByCategory.at(QStringLiteral("A")), 900);
  EXPECT_EQ(b.bins[21].secondsByCategory.at(QStringLiteral("B")), 600);
  QStringList labels;
  for (const UsageBin& bin : b.bins)
    if (!bin.label.isEmpty()) labels << bin.label;
  EXPECT_EQ(labels, (QStringList{"3a", "9a", "3p", "9p"}));
  EXPECT_EQ(b.bins[20].rangeLabel, QStringLiteral("11p - 12a"));
  EXPECT_EQ(b.bins[21].rangeLabel, QStringLiteral("12a - 1a"));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(b.bins[i].isCurrent, i == 22) << i;
  EXPECT_TRUE(b.hasData);

  // A past day with cut-off 0 reads its own file only.
  asked.clear();
  setSettings(0, {});
  container.reset();
  const UsageBreakdown past =
      runSync(c().future(usageBreakdownProvider({UsageGranularity::hour, QDate(2026, 5, 1)})));
  EXPECT_EQ(past.title, QStringLiteral("Hours on 1/5"));
  EXPECT_EQ(asked, QStringList{"getSegments 2026-05-01"});
  EXPECT_EQ(past.bins[0].label, QStringLiteral("12a"));
  EXPECT_EQ(past.bins[12].label, QStringLiteral("12p"));
  EXPECT_FALSE(past.hasData);
}

TEST(BinSegmentsByHourTest, ATwentyFiveHourDayPutsItsLastHoursInTheLastBin) {
  // 25 October 2026 in Brussels: 00:00 to the next 00:00 is 25 hours.
  const double start = secs(at(2026, 10, 25, 0));
  const double end = secs(at(2026, 10, 26, 0));
  ASSERT_EQ(end - start, 25 * 3600);
  const auto bins = binSegmentsByHour(
      {UsageSegment{"k", start - 100, end + 100}}, [](const QString&) { return std::optional<QString>("c"); },
      start, end);
  ASSERT_EQ(bins.size(), 24);
  for (int i = 0; i < 23; ++i) EXPECT_EQ(bins[i].at(QString("c")), 3600) << i;
  EXPECT_EQ(bins[23].at(QString("c")), 7200);
}

TEST_F(CategorizedUsageTest, DayAndWeekBreakdowns) {
  setSettings(3, {});
  stored("2026-06-01", "b", 100);
  stored("2026-06-03", "a1", 200);
  stored("2026-03-16", "u", 50);
  const UsageBreakdown days =
      runSync(c().future(usageBreakdownProvider({UsageGranularity::day, std::nullopt})));
  EXPECT_EQ(days.title, QStringLiteral("Last 7 days"));
  ASSERT_EQ(days.bins.size(), 7);
  EXPECT_EQ(days.bins[6].label, QStringLiteral("Wed"));
  EXPECT_EQ(days.bins[6].rangeLabel, QStringLiteral("3/6"));
  EXPECT_TRUE(days.bins[6].isCurrent);
  EXPECT_EQ(days.bins[4].total(), 100);

  const UsageBreakdown past =
      runSync(c().future(usageBreakdownProvider({UsageGranularity::day, QDate(2026, 3, 18)})));
  EXPECT_EQ(past.title, QStringLiteral("Week of 16/3 - 22/3"));
  EXPECT_EQ(past.bins[0].label, QStringLiteral("Mon"));
  EXPECT_EQ(past.bins[0].secondsByCategory.at(std::nullopt), 50);
  for (const UsageBin& bin : past.bins) EXPECT_FALSE(bin.isCurrent);

  const UsageBreakdown weeks =
      runSync(c().future(usageBreakdownProvider({UsageGranularity::week, std::nullopt})));
  EXPECT_EQ(weeks.title, QStringLiteral("Last 12 weeks"));
  ASSERT_EQ(weeks.bins.size(), 12);
  EXPECT_EQ(weeks.bins[11].label, QStringLiteral("1/6"));
  EXPECT_EQ(weeks.bins[11].rangeLabel, QStringLiteral("1/6 - 7/6"));
  EXPECT_TRUE(weeks.bins[11].isCurrent);
  EXPECT_EQ(weeks.bins[11].total(), 300);
  EXPECT_EQ(weeks.bins[0].total(), 50);
  EXPECT_EQ(weeks.categories.size(), 2);
}

TEST(ScreenTimeProgressTest, NinetyOneMinutesOfATwoHourLimit) {
  const QList<double> history{0, 7200, 7201, 3600, 0, 0, 5430};
  const CategoryProgress p = screenTimeProgressFrom(120, 5430, history);
  EXPECT_DOUBLE_EQ(p.progress, 91.0 / 120.0);
  EXPECT_EQ(p.label, QStringLiteral("1h 31m / 2h limit"));
  EXPECT_EQ(p.history[1], 1.0);
  ASSERT_TRUE(p.level);
  EXPECT_EQ(*p.level, CategoryLevel::from(3, 0, 29));  // goal days: the limit exactly, 3600 and today
  EXPECT_TRUE(p.tracked);
  EXPECT_EQ(p.historyLabels.back(), QStringLiteral("Today"));

  const CategoryProgress zero = screenTimeProgressFrom(0, 5430, history);
  EXPECT_EQ(zero.progress, 0);
  EXPECT_EQ(zero.history, QList<double>(7, 0.0));
}

TEST_F(CategorizedUsageTest, ProgressIsUntrackedWhileScreenTimeIsOff) {
  EXPECT_FALSE(runSync(c().future(screenTimeProgressProvider)).tracked);
  setSettings(3, {}, {"cat:A"});
  stored("2026-06-03", "a1", 5430);
  c().invalidate(homeProvider);
  const CategoryProgress p = runSync(c().future(screenTimeProgressProvider));
  EXPECT_TRUE(p.tracked);
  EXPECT_EQ(p.label, QStringLiteral("1h 31m / 2h limit"));
}

}  // namespace
}  // namespace pm::test
