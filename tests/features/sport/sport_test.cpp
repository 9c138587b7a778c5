// Runs with TZ=Europe/Brussels: clocks go back on 25 October 2026.
#include "core/services/stats_publish.h"
#include "core/store/box_store.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/data/category_settings_repository.h"
#include "features/sport/application/sport_notifier.h"
#include "features/sport/data/health_bridge.h"
#include "features/sport/data/sport_repository.h"
#include "features/timer/data/default_session_repository.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

SportSession sport(const QDateTime& start, qint64 minutes) {
  return SportSession{QStringLiteral("s") + QString::number(start.toSecsSinceEpoch()), QStringLiteral("Running"),
                      minutes * 60, start, false};
}

// Wednesday 4 November 2026, noon; the week began on Monday 2 November.
const QDateTime kNow = at(2026, 11, 4, 12);

TEST(SportFiguresTest, WeeksOnAFixedClock) {
  const std::vector<SportSession> sessions{
      sport(at(2026, 11, 2, 0, 0), 30),   // this week, at its very start
      sport(at(2026, 11, 6, 9), 31),      // later this week, in the future: counts now
      sport(at(2026, 11, 9, 9), 15),      // next week: counts in this week's minutes and last total
      sport(at(2026, 10, 26, 9), 60),     // last week (the Monday after the autumn change)
      sport(at(2026, 10, 19, 9), 60),     // two weeks ago
      sport(at(2026, 10, 12, 9), 60),     // three weeks ago
      sport(at(2026, 10, 11, 23, 59), 90),  // before the oldest of the four weeks
  };
  EXPECT_EQ(SportRepository::weeklyMinutes(sessions, kNow), 76);
  EXPECT_EQ(SportRepository::last4WeekSeconds(sessions, kNow), (QList<qint64>{3600, 3600, 3600, 76 * 60}));
  EXPECT_EQ(SportRepository::totalMinutesAllTime(sessions), 30 + 31 + 15 + 60 * 3 + 90);
  // Weeks are calendar weeks: the one holding the autumn change counts as one.
  EXPECT_EQ(SportRepository::weeklyStreak(sessions, 60 * 60, kNow), 5);
  EXPECT_EQ(SportRepository::goalHitWeeks(sessions, 60 * 60), 5);  // next week's 15 minutes miss
  EXPECT_EQ(SportRepository::weeklyStreak(sessions, 61 * 60, kNow), 1);  // last week's hour falls short
  EXPECT_EQ(SportRepository::goalHitWeeks(sessions, 0), 0);
  EXPECT_EQ(SportRepository::weeklyStreak(sessions, 0, kNow), 0);

  // This week under target stops the streak whatever came before.
  const std::vector<SportSession> lazyNow{sport(at(2026, 11, 3, 9), 10), sport(at(2026, 10, 27, 9), 90),
                                          sport(at(2026, 10, 20, 9), 90), sport(at(2026, 10, 13, 9), 90)};
  EXPECT_EQ(SportRepository::weeklyStreak(lazyNow, 60 * 60, kNow), 0);
  EXPECT_EQ(SportRepository::goalHitWeeks(lazyNow, 60 * 60), 3);
}

TEST(SportFiguresTest, ProgressAndTargetZero) {
  const std::vector<SportSession> sessions{sport(at(2026, 11, 3, 9), 45), sport(at(2026, 10, 27, 9), 60)};
  const CategoryProgress p = sportProgressFrom(60, sessions, kNow);
  EXPECT_EQ(p.label, QStringLiteral("45min / 60min this week"));
  EXPECT_DOUBLE_EQ(p.progress, 0.75);
  EXPECT_EQ(p.history, (QList<double>{0, 0, 1.0, 0.75}));
  EXPECT_EQ(p.historyLabels, (QStringList{"3 weeks ago", "2 weeks ago", "Last week", "This week"}));
  EXPECT_EQ(p.streak, 0);
  EXPECT_EQ(p.level->xp, categoryXpFrom(1, 0, 105));

  const CategoryProgress zero = sportProgressFrom(0, sessions, kNow);
  EXPECT_EQ(zero.progress, 0.0);
  EXPECT_EQ(zero.history, QList<double>(4, 0.0));
  EXPECT_EQ(zero.streak, 0);
  EXPECT_EQ(zero.level->xp, categoryXpFrom(0, 0, 105));
}

TEST(HealthBridgeTest, NothingIsEverRead) {
  EXPECT_TRUE(runSync(HealthWorkoutTracker().getWorkouts()).isEmpty());
  EXPECT_TRUE(HealthWorkoutTracker::dedupeWorkouts({}).isEmpty());
}

class CountingPublisher : public StatsPublishTarget {
 public:
  void publishSoon() override { ++count; }
  int count = 0;
};

class SportNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    time.clock().setNow(kNow);
    store.init(dir.path());
    store.registerAdapter<Session>();
    store.registerAdapter<CategorySettings>();
    runSync(DefaultSessionRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    sessions = DefaultSessionRepository::fromStore(nullptr, store);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        categorySettingsRepositoryProvider.overrideWithValue(std::make_shared<CategorySettingsRepository>(nullptr, store)),
        statsPublishTargetProvider.overrideWithValue(std::static_pointer_cast<StatsPublishTarget>(publisher)),
    });
  }
  void TearDown() override {
    container.reset();
    drainBackgroundWrites();
    store.closeAll();
  }
  VirtualTime time;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<DefaultSessionRepository> sessions;
  std::shared_ptr<CountingPublisher> publisher = std::make_shared<CountingPublisher>();
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(SportNotifierTest, LogAndDeleteRefreshTheViewsAndPublish) {
  EXPECT_TRUE(container->read(sportProvider).empty());
  // The views that a log refreshes, in the order they hear of it.
  QStringList heard;
  auto a = container->listen(sportProvider, [&](const auto&) { heard << "list"; });
  auto b = container->listen(todayTimelineProvider, [&](const auto&) { heard << "today"; });
  auto c = container->listen(weekTimelineProvider, [&](const auto&) { heard << "week"; });
  Q_UNUSED(a);
  Q_UNUSED(b);
  Q_UNUSED(c);

  runSync(container->notifier(sportProvider).logSession(30 * 60, QStringLiteral("Yoga")));
  const auto list = container->read(sportProvider);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].sportType, QStringLiteral("Yoga"));
  EXPECT_EQ(list[0].startedAt, kNow);  // starts when logged, ends 30 minutes ahead
  EXPECT_EQ(sessions->getAll()[0].completedAt, kNow.addSecs(1800));
  EXPECT_EQ(publisher->count, 1);
  EXPECT_EQ(runSync(container->future(sportProgressProvider)).tracked, false);  // sport is off by default

  runSync(container->notifier(sportProvider).deleteSession(list[0].id));
  EXPECT_TRUE(container->read(sportProvider).empty());
  EXPECT_EQ(publisher->count, 2);
  EXPECT_EQ(heard.first(), QStringLiteral("list"));

  // An import of nothing refreshes and publishes nothing.
  heard.clear();
  EXPECT_EQ(runSync(container->notifier(sportProvider).syncFromHealth()), 0);
  EXPECT_EQ(publisher->count, 2);
  EXPECT_TRUE(heard.isEmpty());
}

}  // namespace
}  // namespace pm::test
