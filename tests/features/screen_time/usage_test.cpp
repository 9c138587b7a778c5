#include "core/store/box_store.h"
#include "features/screen_time/data/mac_usage_repository.h"
#include "features/screen_time/data/usage_repository.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "platform/method_channel.h"
#include "platform/usage_tracker_channel.h"
#include "support/test_env.h"

#include <QSet>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pm::test {
namespace {

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
double secs(const QDateTime& t) { return t.toMSecsSinceEpoch() / 1000.0; }
QVariant row(const QVariantList& items) { return QVariant(items); }

// Answers the usage-tracker channel from a function, and forgets the handler and the names after.
class ChannelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    MethodChannel::setHandler(kUsageTrackerChannel, {});
    clearAppNameCacheForTests();
  }
  void answer(std::function<QVariant(const QString&, const QVariantMap&)> reply) {
    MethodChannel::setHandler(kUsageTrackerChannel,
                              [this, reply](const QString& method, const QVariant& args) -> Task<QVariant> {
                                const QVariantMap map = args.toMap();
                                const QVariant what = map.contains(QStringLiteral("date"))
                                                          ? map.value(QStringLiteral("date"))
                                                          : map.value(QStringLiteral("bundleId"));
                                calls << method + QLatin1Char(' ') +
                                             (what.isNull() ? QStringLiteral("null") : what.toString());
                                co_return reply(method, args.toMap());
                              });
  }
  QStringList calls;
  LogCapture logs;
};

TEST(RecordIdTest, KnownValueAndUsersAndDevicesApart) {
  EXPECT_EQ(AppUsageRecord::recordId(QStringLiteral("2025-01-15"), QStringLiteral("com.apple.Safari"),
                                     QStringLiteral("mac")),
            QStringLiteral("bes9nau5coyj1im"));
  // Two users on two devices each: four records of one day and key, all apart, all well formed.
  QSet<QString> ids;
  for (const char* user : {"u1", "u2"})
    for (const char* device : {"d1", "d2"}) {
      const QString id = AppUsageRecord::recordId(QStringLiteral("2026-03-01"), QStringLiteral("firefox"),
                                                   QStringLiteral("mac|%1|%2").arg(user, device));
      EXPECT_EQ(id.size(), 15);
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{15}$")).match(id).hasMatch()) << id.toStdString();
      ids.insert(id);
    }
  EXPECT_EQ(ids.size(), 4);
}

TEST_F(ChannelTest, ListsKeepOnlyWellFormedRows) {
  answer([](const QString& method, const QVariantMap&) -> QVariant {
    if (method == QStringLiteral("getSegments"))
      return QVariantList{row({QStringLiteral("a"), 1, 2}), row({QStringLiteral("b"), QStringLiteral("x"), 3}),
                          row({1, 2, 3}), row({QStringLiteral("c"), 1}), QStringLiteral("d")};
    if (method == QStringLiteral("getActivity"))
      return QVariantList{row({1, 2.5}), row({1, 2, 3}), row({QStringLiteral("1"), 2})};
    QVariantMap usage;
    usage.insert(QStringLiteral("a"), 12);
    usage.insert(QStringLiteral("b"), QStringLiteral("12"));
    usage.insert(QStringLiteral("c"), 1.5);
    return usage;
  });
  EXPECT_EQ(runSync(UsageTrackerChannel::getSegments(QStringLiteral("2026-03-01"))),
            (QList<UsageSegment>{{QStringLiteral("a"), 1.0, 2.0}}));
  EXPECT_EQ(runSync(UsageTrackerChannel::getActivity(QStringLiteral("2026-03-01"))),
            (QList<ActivitySpan>{{1.0, 2.5}}));
  const QMap<QString, double> usage = runSync(UsageTrackerChannel::getUsage());
  EXPECT_EQ(usage, (QMap<QString, double>{{QStringLiteral("a"), 12.0}, {QStringLiteral("c"), 1.5}}));
  EXPECT_EQ(calls.at(2), QStringLiteral("getUsage null"));  // today: a null date
  EXPECT_TRUE(logs.lines().isEmpty());
}

TEST_F(ChannelTest, FailuresAndWrongKindsOfTheListsAreLoggedAndEmptyOthersReachTheCaller) {
  struct Case {
    const char* name;
    std::function<QVariant()> reply;  // throws for a failure
    bool logged;
  };
  const std::vector<Case> cases = {
      {"null", [] { return QVariant(); }, false},
      {"wrong kind", [] { return QVariant(QStringLiteral("text")); }, true},
      {"failure", []() -> QVariant { throw ChannelError(QStringLiteral("bad_file"), QStringLiteral("x.json")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    answer([&c](const QString&, const QVariantMap&) { return c.reply(); });
    EXPECT_TRUE(runSync(UsageTrackerChannel::getUsage()).isEmpty());
    EXPECT_TRUE(runSync(UsageTrackerChannel::getSegments(QString())).isEmpty());
    EXPECT_TRUE(runSync(UsageTrackerChannel::getActivity(QStringLiteral("2026-03-01"))).isEmpty());
    EXPECT_EQ(logs.contains(QStringLiteral("[usage] getUsage error: ")), c.logged);
    EXPECT_EQ(logs.contains(QStringLiteral("[usage] getSegments error: ")), c.logged);
    EXPECT_EQ(logs.contains(QStringLiteral("[usage] getActivity error: ")), c.logged);
  }
  // No handler at all: the set-up and the running test fail for their caller; the lists are empty.
  MethodChannel::setHandler(kUsageTrackerChannel, {});
  EXPECT_THROW(runSync(UsageTrackerChannel::isRunning()), ChannelError);
  EXPECT_THROW(runSync(UsageTrackerChannel::getAppName(QStringLiteral("a"))), ChannelError);
  EXPECT_TRUE(runSync(UsageTrackerChannel::getSegments(QStringLiteral("2026-03-01"))).isEmpty());
  answer([](const QString&, const QVariantMap&) { return QVariant(); });
  EXPECT_FALSE(runSync(UsageTrackerChannel::isRunning()));
  EXPECT_FALSE(runSync(UsageTrackerChannel::setup()));
  EXPECT_EQ(runSync(UsageTrackerChannel::getAppIcon(QStringLiteral("a"))), std::nullopt);
}

TEST(SliceTest, TheLogicalDayRunsFromCutoffToCutoffOverCalendarDays) {
  const QDateTime d = at(2026, 6, 3, 0);
  const QList<UsageSegment> segments = {
      {QStringLiteral("a"), secs(at(2026, 6, 3, 2, 30)), secs(at(2026, 6, 3, 3, 30))},
      {QStringLiteral("com.apple.loginwindow"), secs(at(2026, 6, 3, 10)), secs(at(2026, 6, 3, 11))},
      {QStringLiteral("b"), secs(at(2026, 6, 4, 2, 45)), secs(at(2026, 6, 4, 3, 15))},
      {QStringLiteral("a"), secs(at(2026, 6, 3, 12)), secs(at(2026, 6, 3, 12))},  // empty
  };
  // Cut-off 3: 02:30-03:30 counts its last 30 minutes; the next morning until 03:00 counts.
  EXPECT_EQ(sliceSegmentsToLogicalDay(segments, d, 3),
            (QList<AppUsageEntry>{{QStringLiteral("a"), QString(), 1800}, {QStringLiteral("b"), QString(), 900}}));
  // Cut-off 0: the calendar day.
  EXPECT_EQ(sliceSegmentsToLogicalDay(segments, d, 0), (QList<AppUsageEntry>{{QStringLiteral("a"), QString(), 3600}}));
  // The spring change (29 March 2026, Brussels): the logical day of the 28th with cut-off 3 lasts 23 hours.
  const QList<UsageSegment> allDay = {{QStringLiteral("a"), secs(at(2026, 3, 27, 0)), secs(at(2026, 3, 31, 0))}};
  EXPECT_EQ(sliceSegmentsToLogicalDay(allDay, at(2026, 3, 28, 0), 3).at(0).seconds, 23 * 3600);
  EXPECT_EQ(sliceSegmentsToLogicalDay(allDay, at(2026, 3, 29, 0), 0).at(0).seconds, 23 * 3600);
  EXPECT_EQ(sliceSegmentsToLogicalDay(allDay, at(2026, 3, 29, 0), 3).at(0).seconds, 24 * 3600);
}

// The merges read the records of the asked days only, kept in step with the box; across days the
// records are met in ascending key order, so the first name of a key comes from its smallest record key,
// also when keys share their first characters.
TEST(MergeTest, MergesFollowTheBoxAndMeetRecordsInKeyOrder) {
  QTemporaryDir dir;
  store::BoxStore store;
  store.init(dir.path());
  store.registerAdapter<AppUsageRecord>();
  runSync(UsageRepository::init(store));
  UsageRepository usage(nullptr, nullptr, nullptr, store);
  auto box = store.openedBox<AppUsageRecord>(QStringLiteral("app_usage"));
  const QString d1 = QStringLiteral("2026-06-01");
  const QString d2 = QStringLiteral("2026-06-02");
  const auto record = [](const QString& day, const char* key, const char* name, double seconds) {
    return AppUsageRecord{day, QString::fromLatin1(key), QString::fromLatin1(name), seconds,
                          QStringLiteral("mac")};
  };
  box->put(QStringLiteral("abcdz"), record(d1, "Code", "Zed", 10));
  box->put(QStringLiteral("b"), record(d2, "Code", "Bee", 1));
  EXPECT_EQ(usage.mergedForDate(d2), (QList<AppUsageEntry>{{"Code", "Bee", 1}}));  // the index is built here
  box->put(QStringLiteral("abcda"), record(d2, "Code", "Alpha", 5));
  box->put(QStringLiteral("ab"), record(d1, "firefox", "Fox", 15));

  EXPECT_EQ(usage.mergedAcross({d1, d2, d1}),
            (QList<AppUsageEntry>{{"Code", "Alpha", 16}, {"firefox", "Fox", 15}}));
  EXPECT_EQ(usage.mergedByDate({d2, QStringLiteral("2026-06-03")}),
            (QMap<QString, QList<AppUsageEntry>>{{d2, {{"Code", "Alpha", 6}}},
                                                 {QStringLiteral("2026-06-03"), {}}}));

  box->put(QStringLiteral("abcda"), record(d1, "Code", "Alpha", 20));  // moved to the other day
  EXPECT_EQ(usage.mergedForDate(d2), (QList<AppUsageEntry>{{"Code", "Bee", 1}}));
  EXPECT_EQ(usage.mergedForDate(d1), (QList<AppUsageEntry>{{"Code", "Alpha", 30}, {"firefox", "Fox", 15}}));
  box->remove(QStringLiteral("abcdz"));
  EXPECT_EQ(usage.mergedForDate(d1), (QList<AppUsageEntry>{{"Code", "Alpha", 20}, {"firefox", "Fox", 15}}));
  box->clear();
  EXPECT_TRUE(usage.mergedAcross({d1, d2}).isEmpty());
  store.closeAll();
}

TEST_F(ChannelTest, TodayFromTheTotalsAsksMissingNamesOnceAndAFailedLookupGivesTheKeyUncached) {
  bool failB = true;
  answer([&failB](const QString& method, const QVariantMap& args) -> QVariant {
    if (method == QStringLiteral("getUsage")) {
      QVariantMap usage;
      usage.insert(QStringLiteral("a"), 10);
      usage.insert(QStringLiteral("b"), 30);
      usage.insert(QStringLiteral("c"), 20);
      usage.insert(QStringLiteral("com.apple.loginwindow"), 99);
      return usage;
    }
    const QString key = args.value(QStringLiteral("bundleId")).toString();
    if (key == QStringLiteral("b") && failB) throw ChannelError(QStringLiteral("io"), QStringLiteral("no"));
    if (key == QStringLiteral("c")) return QVariant();  // no name: the key, remembered
    return QStringLiteral("Name ") + key;
  });
  const QList<AppUsageEntry> first = runSync(macUsageToday());
  EXPECT_EQ(first, (QList<AppUsageEntry>{{QStringLiteral("b"), QStringLiteral("b"), 30},
                                         {QStringLiteral("c"), QStringLiteral("c"), 20},
                                         {QStringLiteral("a"), QStringLiteral("Name a"), 10}}));
  failB = false;
  calls.clear();
  EXPECT_EQ(runSync(macUsageToday()).at(0).appName, QStringLiteral("Name b"));
  EXPECT_EQ(calls, (QStringList{QStringLiteral("getUsage null"), QStringLiteral("getAppName b")}));
  calls.clear();
  EXPECT_EQ(runSync(resolveAppName(QStringLiteral("b"))), QStringLiteral("Name b"));
  EXPECT_TRUE(calls.isEmpty());

  // An empty map asks for no name.
  answer([](const QString&, const QVariantMap&) { return QVariant(QVariantMap{}); });
  calls.clear();
  EXPECT_TRUE(runSync(macUsageToday()).isEmpty());
  EXPECT_EQ(calls, QStringList{QStringLiteral("getUsage null")});
}

}  // namespace
}  // namespace pm::test
