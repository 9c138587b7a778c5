#include "core/services/location_service.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "core/store/box_store.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/home/data/category_settings_repository.h"
#include "features/screen_time/data/mac_usage_repository.h"
#include "features/screen_time/data/usage_repository.h"
#include "platform/method_channel.h"
#include "support/backend_test.h"
#include "support/raw_server.h"
#include "support/test_env.h"
#include "support/test_token.h"
#include "sync/usage_sync_service.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <map>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pm::test {
namespace {

using devserver::Json;

QDateTime at(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
double secs(const QDateTime& t) { return t.toMSecsSinceEpoch() / 1000.0; }

// Counts captures and answers one place.
class CountingLocation : public LocationService {
 public:
  Task<std::optional<CapturedPosition>> captureCoords() override {
    ++captures;
    co_return CapturedPosition{50.5, QStringLiteral("place1"), 4.25};
  }
  int captures = 0;
};

// One device: its own store (and so its own device id), settings, client and repository.
struct Device {
  Device(const std::string& baseUrl, std::shared_ptr<LocationService> location = nullptr) {
    store.init(dir.path());
    store.registerAdapter<AppUsageRecord>();
    store.registerAdapter<CategorySettings>();
    runSync(CategorySettingsRepository::init(store));
    runSync(UsageRepository::init(store));
    settings = std::make_shared<CategorySettingsRepository>(nullptr, store);
    pb = std::make_shared<PocketBase>(QString::fromStdString(baseUrl));
    usage = std::make_shared<UsageRepository>(pb, settings, std::move(location), store);
  }
  ~Device() {
    if (sync) runSync(sync->stop());
    drainBackgroundWrites();
    usage.reset();
    store.closeAll();
  }
  void signIn(const std::string& email) {
    runSync(pb->collection(QStringLiteral("users"))
                .authWithPassword(QString::fromStdString(email), QString::fromLatin1(kTestPassword)));
  }
  void setCutoff(int hour) {
    runSync(settings->update([hour](CategorySettings& s) { s.dayCutoffHour = hour; }));
  }
  QList<AppUsageRecord> stored() {
    const std::vector<AppUsageRecord> values = store.openedBox<AppUsageRecord>(QStringLiteral("app_usage"))->values();
    return QList<AppUsageRecord>(values.begin(), values.end());
  }

  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<CategorySettingsRepository> settings;
  std::shared_ptr<PocketBase> pb;
  std::shared_ptr<UsageRepository> usage;
  std::shared_ptr<UsageSyncService> sync;
  int changes = 0;
};

// Each device has a store and a client of its own.
class UsageRepositoryTest : public ::testing::Test, public TestBackend {
 protected:
  void SetUp() override {
    time.clock().setNow(at(2026, 6, 3, 12));
    ASSERT_TRUE(startServer());
    ann = addUser("ann@example.com", "Ann");
    bob = addUser("bob@example.com", "Bob");
    MethodChannel::setHandler(kUsageTrackerChannel,
                              [this](const QString& method, const QVariant& args) -> Task<QVariant> {
                                const QString key = args.toMap().value(QStringLiteral("date")).toString();
                                asked << method + QLatin1Char(' ') + key;
                                if (method == QStringLiteral("getAppName"))
                                  co_return QStringLiteral("Name ") +
                                      args.toMap().value(QStringLiteral("bundleId")).toString();
                                QVariantList rows;
                                for (const UsageSegment& s : files.value(key))
                                  rows << QVariant(QVariantList{s.bundleId, s.start, s.end});
                                co_return rows;
                              });
  }
  void TearDown() override {
    drainBackgroundWrites();
    MethodChannel::setHandler(kUsageTrackerChannel, {});
    clearAppNameCacheForTests();
    endBackend();
  }
  // Adds a segment to the day file of its start's calendar date.
  void use(const QString& key, const QDateTime& from, const QDateTime& to) {
    files[LarchwellDateUtils::dateKey(from)].append(UsageSegment{key, secs(from), secs(to)});
  }
  std::vector<Json> serverRecords(const char* collection = "app_usage") {
    drainBackgroundWrites();
    return server.records(collection);
  }
  int writes(const char* collection = "app_usage") {
    drainBackgroundWrites();
    const std::string path = std::string("/api/collections/") + collection + "/records**";
    return server.requestCount("POST", path) + server.requestCount("PATCH", path);
  }
  QStringList segmentDaysAsked() {
    QStringList out;
    for (const QString& a : asked)
      if (a.startsWith(QStringLiteral("getSegments "))) out << a.mid(12);
    return out;
  }

  VirtualTime time;
  LogCapture logs;
  std::string ann;
  std::string bob;
  QMap<QString, QList<UsageSegment>> files;
  QStringList asked;
};

TEST_F(UsageRepositoryTest, TodayIsStoredAndSentOnceAndNothingWhileSignedOut) {
  Device device(server.baseUrl());
  use(QStringLiteral("firefox"), at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  use(QStringLiteral("Code"), at(2026, 6, 3, 10), at(2026, 6, 3, 10, 30));

  EXPECT_FALSE(runSync(device.usage->upsertToday()));  // signed out: the files keep it
  EXPECT_TRUE(device.stored().isEmpty());

  device.signIn("ann@example.com");
  EXPECT_TRUE(runSync(device.usage->upsertToday()));
  EXPECT_EQ(device.usage->mergedToday(),
            (QList<AppUsageEntry>{{QStringLiteral("firefox"), QStringLiteral("Name firefox"), 3600},
                                  {QStringLiteral("Code"), QStringLiteral("Name Code"), 1800}}));
  const std::vector<Json> records = serverRecords();
  ASSERT_EQ(records.size(), 2u);
  const QString id = device.usage->recordIdFor(QStringLiteral("2026-06-03"), QStringLiteral("firefox"),
                                               QString::fromStdString(ann));
  const auto firefox = server.record("app_usage", id.toStdString());
  ASSERT_TRUE(firefox.has_value());
  EXPECT_EQ((*firefox)["user"], ann);
  EXPECT_EQ((*firefox)["date"], "2026-06-03");
  EXPECT_EQ((*firefox)["bundle_id"], "firefox");
  EXPECT_EQ((*firefox)["app_name"], "Name firefox");
  EXPECT_EQ((*firefox)["seconds"], 3600);
  EXPECT_EQ((*firefox)["source"], "mac");
  // An update answered 404, then a create under the same id, per record.
  EXPECT_EQ(server.requestCount("PATCH", "/api/collections/app_usage/records/*"), 2);
  EXPECT_EQ(server.requestCount("POST", "/api/collections/app_usage/records"), 2);

  // No new tracker data: nothing written, nothing sent.
  const int before = writes();
  EXPECT_FALSE(runSync(device.usage->upsertToday()));
  EXPECT_EQ(serverRecords().size(), 2u);
  EXPECT_EQ(writes(), before);

  // A changed total is one update of the same record.
  use(QStringLiteral("firefox"), at(2026, 6, 3, 11), at(2026, 6, 3, 11, 10));
  EXPECT_TRUE(runSync(device.usage->upsertToday()));
  EXPECT_EQ(writes(), before + 1);
  EXPECT_EQ(server.record("app_usage", id.toStdString()).value()["seconds"], 4200);
}

TEST_F(UsageRepositoryTest, TwoUsersOfOneDeviceKeepOneRecordEachOfTheSameDayAndKey) {
  use(QStringLiteral("firefox"), at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  Device device(server.baseUrl());
  device.signIn("ann@example.com");
  EXPECT_TRUE(runSync(device.usage->upsertToday()));
  drainBackgroundWrites();
  device.pb->authStore().clear();
  device.signIn("bob@example.com");
  EXPECT_TRUE(runSync(device.usage->upsertToday()));
  const std::vector<Json> records = serverRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0]["user"], records[1]["user"]);
  EXPECT_EQ(records[0]["bundle_id"], records[1]["bundle_id"]);
  EXPECT_FALSE(logs.contains(QStringLiteral(" error: ")));
}

TEST_F(UsageRepositoryTest, BackfillRecomputesPastDaysUntilAfterTheirEndAndRetriesEmptyDays) {
  Device device(server.baseUrl());
  device.signIn("ann@example.com");
  device.setCutoff(0);
  runSync(device.usage->backfillHistory(1));
  EXPECT_TRUE(asked.isEmpty());

  // Evening use of 2 June: stored at 22:00 that day, then found grown the next day.
  time.clock().setNow(at(2026, 6, 2, 22));
  use(QStringLiteral("firefox"), at(2026, 6, 2, 21), at(2026, 6, 2, 22));
  EXPECT_TRUE(runSync(device.usage->upsertToday()));
  files[QStringLiteral("2026-06-02")].last().end = secs(at(2026, 6, 2, 23, 30));
  use(QStringLiteral("Code"), at(2026, 5, 31, 10), at(2026, 5, 31, 11));

  time.clock().setNow(at(2026, 6, 3, 12));
  asked.clear();
  runSync(device.usage->backfillHistory(7));
  EXPECT_EQ(segmentDaysAsked(), (QStringList{QStringLiteral("2026-06-02"), QStringLiteral("2026-06-01"),
                                             QStringLiteral("2026-05-31"), QStringLiteral("2026-05-30"),
                                             QStringLiteral("2026-05-29"), QStringLiteral("2026-05-28")}));
  EXPECT_EQ(device.usage->mergedForDate(QStringLiteral("2026-06-02")).at(0).seconds, 2.5 * 3600);
  EXPECT_EQ(device.usage->mergedForDate(QStringLiteral("2026-05-31")).at(0).seconds, 3600);
  EXPECT_TRUE(device.usage->mergedForDate(QStringLiteral("2026-06-01")).isEmpty());

  // Days that found usage after their end are final; empty days are asked again and stored when they fill.
  use(QStringLiteral("Code"), at(2026, 6, 1, 8), at(2026, 6, 1, 9));
  asked.clear();
  runSync(device.usage->backfillHistory(7));
  EXPECT_EQ(segmentDaysAsked(), (QStringList{QStringLiteral("2026-06-01"), QStringLiteral("2026-05-30"),
                                             QStringLiteral("2026-05-29"), QStringLiteral("2026-05-28")}));
  EXPECT_EQ(device.usage->mergedForDate(QStringLiteral("2026-06-01")).size(), 1);
  const QMap<QString, QList<AppUsageEntry>> byDate =
      device.usage->mergedByDate({QStringLiteral("2026-06-01"), QStringLiteral("2026-05-30")});
  EXPECT_EQ(byDate.keys(), (QStringList{QStringLiteral("2026-05-30"), QStringLiteral("2026-06-01")}));
  EXPECT_EQ(device.usage->mergedAcross({QStringLiteral("2026-06-01"), QStringLiteral("2026-05-31")}),
            (QList<AppUsageEntry>{{QStringLiteral("Code"), QStringLiteral("Name Code"), 7200}}));
}

TEST_F(UsageRepositoryTest, AYesterdayComputedTooSoonAfterItsEndIsNotFinal) {
  Device device(server.baseUrl());
  device.signIn("ann@example.com");
  device.setCutoff(3);
  use(QStringLiteral("firefox"), at(2026, 6, 2, 23), at(2026, 6, 3, 1));
  // 03:00:10 on 3 June: the logical day of 2 June ended ten seconds ago.
  time.clock().setNow(at(2026, 6, 3, 3).addSecs(10));
  runSync(device.usage->backfillHistory(2));
  EXPECT_EQ(segmentDaysAsked(), (QStringList{QStringLiteral("2026-06-02"), QStringLiteral("2026-06-03")}));
  EXPECT_EQ(device.usage->mergedForDate(QStringLiteral("2026-06-02")).at(0).seconds, 2 * 3600);
  // The tracker's last write of the night comes in later.
  use(QStringLiteral("firefox"), at(2026, 6, 3, 1), at(2026, 6, 3, 3));
  time.clock().setNow(at(2026, 6, 3, 3).addSecs(40));
  runSync(device.usage->backfillHistory(2));
  EXPECT_EQ(device.usage->mergedForDate(QStringLiteral("2026-06-02")).at(0).seconds, 4 * 3600);
  asked.clear();
  runSync(device.usage->backfillHistory(2));
  EXPECT_TRUE(segmentDaysAsked().isEmpty());
}

TEST_F(UsageRepositoryTest, ACreateRefusedWithoutALookupUpdatesTheSameId) {
  Device device(server.baseUrl());
  device.signIn("ann@example.com");
  use(QStringLiteral("firefox"), at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  EXPECT_TRUE(runSync(device.usage->upsertToday()));
  ASSERT_EQ(serverRecords().size(), 1u);
  // The record is there, but the update is answered 404: the create is refused, the same id updated.
  devserver::DevServer::Fault gone;
  gone.status = 404;
  gone.times = 1;
  server.setFault("PATCH", "/api/collections/app_usage/records/*", gone);
  use(QStringLiteral("firefox"), at(2026, 6, 3, 10), at(2026, 6, 3, 11));
  EXPECT_TRUE(runSync(device.usage->upsertToday()));
  const std::vector<Json> records = serverRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["seconds"], 7200);
  EXPECT_FALSE(logs.contains(QStringLiteral(" error: ")));

  // Any other failure is logged and not retried; the local record stays.
  devserver::DevServer::Fault broken;
  broken.status = 500;
  server.setFault("PATCH", "/api/collections/app_usage/records/*", broken);
  use(QStringLiteral("firefox"), at(2026, 6, 3, 11), at(2026, 6, 3, 11, 30));
  EXPECT_TRUE(runSync(device.usage->upsertToday()));
  drainBackgroundWrites();
  EXPECT_TRUE(logs.contains(QStringLiteral("[usage] app_usage update error: ")));
  EXPECT_EQ(device.usage->mergedToday().at(0).seconds, 9000);
  // It stays pending in the outbox until a write gets through.
  const QString id = device.usage->recordIdFor(QStringLiteral("2026-06-03"), QStringLiteral("firefox"),
                                               QString::fromStdString(ann));
  const auto pending = SyncOutbox(device.store).pending(QStringLiteral("app_usage"), id);
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->owner, QString::fromStdString(ann));
  EXPECT_EQ(pending->body["seconds"], 9000);
  server.clearFaults();
  use(QStringLiteral("firefox"), at(2026, 6, 3, 11, 30), at(2026, 6, 3, 11, 40));
  EXPECT_TRUE(runSync(device.usage->upsertToday()));
  drainBackgroundWrites();
  EXPECT_FALSE(SyncOutbox(device.store).pending(QStringLiteral("app_usage"), id).has_value());
  EXPECT_EQ(serverRecords().at(0)["seconds"], 9600);
}

TEST_F(UsageRepositoryTest, TheCountedTotalIsSentOncePerChangeUnderTheCalendarDate) {
  auto location = std::make_shared<CountingLocation>();
  Device device(server.baseUrl(), location);
  device.setCutoff(3);
  device.usage->pushCountedTotal(100);  // signed out: nothing
  drainBackgroundWrites();
  EXPECT_EQ(location->captures, 0);

  device.signIn("ann@example.com");
  time.clock().setNow(at(2026, 6, 3, 1));  // before the cut-off: still the calendar date of 3 June
  device.usage->pushCountedTotal(100);
  device.usage->pushCountedTotal(100);
  std::vector<Json> totals = serverRecords("screen_time_daily");
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0]["date"], "2026-06-03");
  EXPECT_EQ(totals[0]["total_seconds"], 100);
  EXPECT_EQ(totals[0]["lat"], 50.5);
  EXPECT_EQ(totals[0]["lon"], 4.25);
  EXPECT_EQ(totals[0]["location_id"], "place1");
  EXPECT_EQ(writes("screen_time_daily"), 2);  // 404, then the create

  device.usage->pushCountedTotal(160);
  EXPECT_EQ(serverRecords("screen_time_daily").at(0)["total_seconds"], 160);
  EXPECT_EQ(writes("screen_time_daily"), 3);
  EXPECT_EQ(location->captures, 1);

  // A new calendar day captures again; a record of that day made elsewhere is found and updated.
  Json other = Json::object();
  other["id"] = "otherdevice0001";
  other["user"] = ann;
  other["date"] = "2026-06-04";
  other["total_seconds"] = 5;
  server.putRecord("screen_time_daily", other);
  time.clock().setNow(at(2026, 6, 4, 9));
  device.usage->pushCountedTotal(100);
  totals = serverRecords("screen_time_daily");
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(server.record("screen_time_daily", "otherdevice0001").value()["total_seconds"], 100);
  EXPECT_EQ(location->captures, 2);
  EXPECT_FALSE(logs.contains(QStringLiteral(" error: ")));
}

TEST_F(UsageRepositoryTest, TwoDevicesOfOneUserConvergeOnTheSummedUsageThroughTheMirror) {
  Device a(server.baseUrl());
  Device b(server.baseUrl());
  for (Device* d : {&a, &b}) {
    d->signIn("ann@example.com");
    d->sync = UsageSyncService::create(d->pb, [d] { ++d->changes; }, d->store);
    runSync(d->sync->start());
    runSync(d->sync->start());  // a second start does nothing
    ASSERT_TRUE(d->sync->isStarted());
  }
  // Each device has its own tracker files.
  use(QStringLiteral("firefox"), at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  EXPECT_TRUE(runSync(a.usage->upsertToday()));
  files.clear();
  use(QStringLiteral("firefox"), at(2026, 6, 3, 11), at(2026, 6, 3, 11, 30));
  EXPECT_TRUE(runSync(b.usage->upsertToday()));
  drainBackgroundWrites();

  const auto summed = [](Device& d) {
    const QList<AppUsageEntry> today = d.usage->mergedToday();
    return today.size() == 1 && today[0].seconds == 5400;
  };
  ASSERT_TRUE(waitUntil([&] { return summed(a) && summed(b); }));
  ASSERT_EQ(serverRecords().size(), 2u);
  // Each device also hears the echo of its own create, which may come after the other's.
  ASSERT_TRUE(waitUntil([&] { return a.changes >= 2 && b.changes >= 2; }));

  // Then nothing more is written: each device rewrites only its own record, and only when it changed.
  const int before = writes();
  EXPECT_FALSE(runSync(b.usage->upsertToday()));
  files.clear();
  use(QStringLiteral("firefox"), at(2026, 6, 3, 9), at(2026, 6, 3, 10));
  EXPECT_FALSE(runSync(a.usage->upsertToday()));
  drainBackgroundWrites();
  EXPECT_EQ(writes(), before);

  // A deletion reaches the box; a deletion of a record the box lacks calls nobody.
  const QString bId = b.usage->recordIdFor(QStringLiteral("2026-06-03"), QStringLiteral("firefox"),
                                           QString::fromStdString(ann));
  const int changesBefore = a.changes;
  server.removeRecord("app_usage", bId.toStdString());
  ASSERT_TRUE(waitUntil([&] { return a.usage->mergedToday().at(0).seconds == 3600; }));
  EXPECT_EQ(a.changes, changesBefore + 1);
  a.store.openedBox<AppUsageRecord>(QStringLiteral("app_usage"))->remove(
      a.usage->recordIdFor(QStringLiteral("2026-06-03"), QStringLiteral("firefox"), QString::fromStdString(ann)));
  const int changesAfter = a.changes;
  server.removeRecord("app_usage",
                      a.usage->recordIdFor(QStringLiteral("2026-06-03"), QStringLiteral("firefox"),
                                           QString::fromStdString(ann))
                          .toStdString());
  ASSERT_TRUE(waitUntil([&] { return b.usage->mergedToday().isEmpty(); }));
  EXPECT_EQ(a.changes, changesAfter);
  EXPECT_FALSE(logs.contains(QStringLiteral("[usagesync]")));
}

TEST_F(UsageRepositoryTest, AFailedSubscriptionLeavesTheMirrorStoppedUntilTheNextStart) {
  Device device(server.baseUrl());
  device.sync = UsageSyncService::create(device.pb, [&device] { ++device.changes; }, device.store);
  runSync(device.sync->start());  // signed out: nothing
  EXPECT_FALSE(device.sync->isStarted());

  device.signIn("ann@example.com");
  devserver::DevServer::Fault once;
  once.status = 500;
  once.times = 1;
  server.setFault("POST", "/api/realtime", once);
  runSync(device.sync->start());
  EXPECT_FALSE(device.sync->isStarted());
  EXPECT_TRUE(logs.contains(QStringLiteral("[usagesync] subscribe error: ")));
  runSync(device.sync->start());
  EXPECT_TRUE(device.sync->isStarted());

  // Stopped, nothing more arrives; started again, it does.
  runSync(device.sync->stop());
  Json record = Json::object();
  record["id"] = "fromotherdevice";
  record["user"] = ann;
  record["date"] = "2026-06-03";
  record["bundle_id"] = "Code";
  record["app_name"] = "Code";
  record["seconds"] = 60;
  record["source"] = "mac";
  server.putRecord("app_usage", record);
  runSync(device.sync->start());
  record["seconds"] = 90;
  server.putRecord("app_usage", record);
  ASSERT_TRUE(waitUntil([&] { return device.changes == 1; }));
  EXPECT_EQ(device.usage->mergedToday(), (QList<AppUsageEntry>{{QStringLiteral("Code"), QStringLiteral("Code"), 90}}));

  // Without an answer from the host, today is empty: nothing is written and the stored records stay.
  MethodChannel::setHandler(kUsageTrackerChannel, {});
  EXPECT_FALSE(runSync(device.usage->upsertToday()));
  EXPECT_EQ(device.stored().size(), 1);
}

// A backend that breaks its promise and streams another user's usage.
TEST(UsageMirrorForeignEventTest, AnotherUsersRecordsNeverReachTheBox) {
  VirtualTime time;
  RawServer server;
  QPointer<QTcpSocket> stream;
  QByteArrayList topics;
  server.on("GET", "/api/realtime", [&stream](const RawServer::Request&, QTcpSocket* socket) {
    stream = socket;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
    socket->write("id:c1\nevent:PB_CONNECT\ndata:{\"clientId\":\"c1\"}\n\n");
  });
  server.on("POST", "/api/realtime", [&topics](const RawServer::Request& request, QTcpSocket* socket) {
    const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    topics.clear();
    if (body.contains("subscriptions"))
      for (const auto& topic : body["subscriptions"]) topics << QByteArray::fromStdString(topic.get<std::string>());
    RawServer::respond(socket, 204, {}, {});
  });
  auto pb = std::make_shared<PocketBase>(server.baseUrl());
  Json user = Json::object();
  user["id"] = "ann";
  pb->authStore().save(unsignedToken(QStringLiteral("ann"), time.clock().nowSecs() + 3600), user);
  QTemporaryDir dir;
  store::BoxStore store;
  store.init(dir.path());
  store.registerAdapter<AppUsageRecord>();
  runSync(UsageRepository::init(store));
  int changes = 0;
  auto sync = UsageSyncService::create(pb, [&changes] { ++changes; }, store);
  runSync(sync->start());
  ASSERT_TRUE(sync->isStarted());
  const auto send = [&](const char* action, const char* owner, const char* id) {
    for (const QByteArray& topic : topics)
      stream->write("event:" + topic + "\ndata:{\"action\":\"" + action + "\",\"record\":{\"id\":\"" + id +
                    "\",\"user\":\"" + owner +
                    "\",\"date\":\"2026-06-03\",\"bundle_id\":\"Code\",\"seconds\":60}}\n\n");
  };
  send("create", "ann", "annusage000001");
  send("create", "bob", "bobusage000001");
  send("delete", "bob", "annusage000001");
  send("create", "ann", "annusage000002");
  ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
  EXPECT_EQ(store.openBox<AppUsageRecord>(QStringLiteral("app_usage"))->keys(),
            (std::vector<store::BoxKey>{"annusage000001", "annusage000002"}));
  runSync(sync->stop());
  store.closeAll();
}

}  // namespace
}  // namespace pm::test
