#include "core/store/box_store.h"
#include "features/home/data/category_settings_repository.h"
#include "features/stats/application/stats_providers.h"
#include "features/timer/application/sessions_revision.h"
#include "features/timer/data/default_session_repository.h"
#include "platform/method_channel.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
double secs(const QDateTime& t) { return t.toMSecsSinceEpoch() / 1000.0; }

// Sessions and settings in a temporary store, and a container over them.
class StatsProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    time.clock().setNow(at(2026, 6, 3, 12));
    store.init(dir.path());
    store.registerAdapter<Session>();
    store.registerAdapter<CategorySettings>();
    runSync(DefaultSessionRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    sessions = DefaultSessionRepository::fromStore(nullptr, store);
    settings = std::make_shared<CategorySettingsRepository>(nullptr, store);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        categorySettingsRepositoryProvider.overrideWithValue(settings)});
  }
  void TearDown() override {
    MethodChannel::setHandler(kUsageTrackerChannel, {});
    container.reset();
    drainBackgroundWrites();
    store.closeAll();
  }
  void save(const QDateTime& start, const QDateTime& end, const QString& category = QStringLiteral("study")) {
    SaveSessionOptions o;
    o.completedAt = end;
    o.category = category;
    runSync(sessions->saveSession(true, start.secsTo(end), o));
  }

  VirtualTime time;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<DefaultSessionRepository> sessions;
  std::shared_ptr<CategorySettingsRepository> settings;
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(StatsProvidersTest, ProgressFollowsTheSessionsRevisionAndTheStoredCutoff) {
  runSync(settings->update([](CategorySettings& s) { s.dayCutoffHour = 5; }));
  save(at(2026, 6, 3, 4), at(2026, 6, 3, 6));  // 04:00-05:00 belongs to yesterday under cut-off 5
  EXPECT_EQ(runSync(container->future(statsSummaryProvider)).todaySeconds, 3600);
  EXPECT_EQ(runSync(container->future(studyProgressProvider)).label, QStringLiteral("1h / 5h"));

  save(at(2026, 6, 3, 8), at(2026, 6, 3, 8, 30));
  bumpSessionsRevision(*container);
  EXPECT_EQ(runSync(container->future(studyProgressProvider)).label, QStringLiteral("1h 30m / 5h"));
  EXPECT_EQ(container->read(studyStatsProvider).weekSeconds, 3 * 3600 - 1800);
  EXPECT_EQ(container->read(studyRhythmProvider(false))[4], 3600);
  EXPECT_TRUE(container->read(studyBreakdownForProvider(StudyView{StudyGranularity::week, std::nullopt})).hasData());
}

TEST_F(StatsProvidersTest, NoRecentStudyDoesNotAskTheUsageChannel) {
  int calls = 0;
  MethodChannel::setHandler(kUsageTrackerChannel, [&](const QString&, const QVariant&) -> Task<QVariant> {
    ++calls;
    co_return QVariant();
  });
  save(at(2026, 5, 20, 10), at(2026, 5, 20, 11));
  save(at(2026, 6, 3, 10), at(2026, 6, 3, 11), QStringLiteral("sport"));
  EXPECT_TRUE(runSync(container->future(studyAppsProvider)).isEmpty());
  EXPECT_EQ(calls, 0);
}

TEST_F(StatsProvidersTest, AppsUsedWhileStudyingOverlapTheMergedSessions) {
  save(at(2026, 6, 3, 10), at(2026, 6, 3, 11));
  save(at(2026, 6, 3, 10, 30), at(2026, 6, 3, 11, 30));  // overlaps: counted once
  save(at(2026, 6, 1, 20), at(2026, 6, 1, 21));
  QStringList asked;
  MethodChannel::setHandler(kUsageTrackerChannel, [&](const QString& method, const QVariant& args) -> Task<QVariant> {
    const QString date = args.toMap().value(QStringLiteral("date")).toString();
    asked << method + QLatin1Char(' ') + date;
    if (date == QStringLiteral("2026-06-02")) throw ChannelError(QStringLiteral("io"), QStringLiteral("unreadable"));
    QVariantList out;
    if (date == QStringLiteral("2026-06-03")) {
      out << QVariant(QVariantList{QStringLiteral("app.a"), secs(at(2026, 6, 3, 9)), secs(at(2026, 6, 3, 10, 30))});
      out << QVariant(QVariantList{QStringLiteral("app.b"), secs(at(2026, 6, 3, 10, 15)), secs(at(2026, 6, 3, 11, 45))});
      out << QVariant(QVariantList{QStringLiteral("app.a"), secs(at(2026, 6, 3, 11)), secs(at(2026, 6, 3, 11, 10))});
      out << QVariant(QVariantList{QStringLiteral("app.bad"), QStringLiteral("x"), 2.0});
      out << QVariant(QVariantList{QStringLiteral("app.idle"), secs(at(2026, 6, 3, 12)), secs(at(2026, 6, 3, 13))});
    }
    if (date == QStringLiteral("2026-06-01"))
      out << QVariant(QVariantList{QStringLiteral("app.a"), secs(at(2026, 6, 1, 20, 50)), secs(at(2026, 6, 1, 22))});
    co_return out;
  });
  LogCapture logs;
  const QList<StudyAppUsage> apps = runSync(container->future(studyAppsProvider));
  EXPECT_EQ(apps, (QList<StudyAppUsage>{{QStringLiteral("app.b"), 4500}, {QStringLiteral("app.a"), 3000}}));
  ASSERT_EQ(asked.size(), 7);
  EXPECT_EQ(asked.first(), QStringLiteral("getSegments 2026-06-03"));
  EXPECT_EQ(asked.last(), QStringLiteral("getSegments 2026-05-28"));
  EXPECT_TRUE(logs.contains(QStringLiteral("[usage] getSegments error: ")));
}

}  // namespace
}  // namespace pm::test
