// Runs with TZ=Europe/Brussels.
#include "core/services/backend_writes.h"
#include "core/services/location_service.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "support/backend_test.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

using namespace std::chrono_literals;

QDateTime local(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
qint64 us(const QDateTime& t) { return t.toMSecsSinceEpoch() * 1000; }

// A capture that takes a second of app time and answers a fixed spot.
class SlowCapture : public LocationService {
 public:
  Task<std::optional<CapturedPosition>> captureCoords() override {
    ++captures;
    co_await appClock().delay(1s);
    co_return CapturedPosition{50.85, QStringLiteral("place1"), 4.35};
  }
  int captures = 0;
};

// Activity per day key, as the host would answer it; days asked are recorded.
struct Activity {
  QMap<QString, QList<BusySpan>> days;
  QStringList asked;
  ActivityReader reader() {
    return [this](QString key) -> Task<QList<BusySpan>> {
      asked << key;
      co_return days.value(key);
    };
  }
};

struct Device {
  explicit Device(std::shared_ptr<PocketBase> client = nullptr) : pb(std::move(client)) {
    store.init(dir.path());
    store.registerAdapter<SleepRecord>();
    runSync(SleepHistoryRepository::init(store));
    auto location = std::make_shared<SlowCapture>();
    capture = location;
    repo = std::make_shared<SleepHistoryRepository>(
        pb, store.openedBox<SleepRecord>(QStringLiteral("sleep_records")),
        [location]() -> std::shared_ptr<LocationService> { return location; }, activity.reader());
  }
  ~Device() {
    drainBackgroundWrites();
    store.closeAll();
  }
  std::vector<SleepRecord> all() const { return repo->getAll(); }
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<PocketBase> pb;
  Activity activity;
  std::shared_ptr<SlowCapture> capture;
  std::shared_ptr<SleepHistoryRepository> repo;
};

class SleepHistoryTest : public ::testing::Test {
 protected:
  SleepHistoryTest() { time.clock().setNow(local(2026, 1, 15, 12)); }
  VirtualTime time;
  Device device;
  SleepRecord save(const QDateTime& bed, const QDateTime& wake, SaveSleepOptions o = {}) {
    auto task = device.repo->saveRecord(bed, wake, o);
    time.advance(1s);  // the manual capture
    return runSync(std::move(task));
  }
  std::optional<SleepRecord> detect(bool fromScreen, int bed = 23, int wake = 7) {
    return runSync(device.repo->autoDetectLastNight(bed, false, fromScreen, wake));
  }
};

TEST_F(SleepHistoryTest, OneNightPerDateAndTheLookups) {
  const SleepRecord first = save(local(2026, 1, 14, 23), local(2026, 1, 15, 7));
  EXPECT_EQ(first.date, QStringLiteral("2026-01-15"));
  EXPECT_EQ(first.lat, 50.85);
  EXPECT_EQ(first.locationId, QStringLiteral("place1"));
  EXPECT_FALSE(first.syncedToServer);
  const SleepRecord second = save(local(2026, 1, 14, 22), local(2026, 1, 15, 6));
  ASSERT_EQ(device.all().size(), 1u);
  EXPECT_EQ(device.all()[0].id, second.id);
  EXPECT_EQ(device.repo->getToday()->id, second.id);

  SaveSleepOptions auto_;
  auto_.source = QStringLiteral("auto:schedule");
  auto_.forDate = local(2026, 1, 13, 12);
  const SleepRecord older = save(local(2026, 1, 12, 23), local(2026, 1, 13, 7), auto_);
  EXPECT_FALSE(older.lat);  // only manual nights take a position
  EXPECT_EQ(device.capture->captures, 2);
  EXPECT_EQ(device.all()[0].date, QStringLiteral("2026-01-15"));  // newest first
  const auto week = device.repo->getLast7Days();
  ASSERT_EQ(week.size(), 7);
  EXPECT_EQ(week[6]->id, second.id);
  EXPECT_EQ(week[4]->id, older.id);
  EXPECT_FALSE(week[5]);

  runSync(device.repo->clearAll());
  EXPECT_FALSE(device.repo->getLastNight());
}

TEST_F(SleepHistoryTest, LastNightFallsBackToYesterday) {
  SaveSleepOptions o;
  o.forDate = local(2026, 1, 14, 12);
  const SleepRecord y = save(local(2026, 1, 13, 23), local(2026, 1, 14, 7), o);
  EXPECT_FALSE(device.repo->getToday());
  EXPECT_EQ(device.repo->getLastNight()->id, y.id);
}

TEST_F(SleepHistoryTest, TwoInterleavedSavesLeaveOneRecord) {
  // Both wait for their capture; the second starts while the first waits.
  auto a = device.repo->saveRecord(local(2026, 1, 14, 23), local(2026, 1, 15, 7));
  auto b = device.repo->saveRecord(local(2026, 1, 14, 22), local(2026, 1, 15, 6));
  time.advance(1s);
  time.advance(1s);
  runSync(std::move(a));
  const SleepRecord last = runSync(std::move(b));
  ASSERT_EQ(device.all().size(), 1u);
  EXPECT_EQ(device.all()[0].id, last.id);
}

TEST_F(SleepHistoryTest, DetectionFromTheSchedule) {
  const auto made = detect(false);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->source, QStringLiteral("auto:schedule"));
  EXPECT_EQ(made->bedtime, local(2026, 1, 14, 23));
  EXPECT_EQ(made->wakeTime, local(2026, 1, 15, 7));
  EXPECT_EQ(made->date, QStringLiteral("2026-01-15"));
  // The same window again writes nothing.
  EXPECT_EQ(detect(false)->id, made->id);
  EXPECT_EQ(device.all().size(), 1u);

  // Before the wake hour the schedule's night has not ended: nothing is saved.
  runSync(device.repo->clearAll());
  time.clock().setNow(local(2026, 1, 15, 6));
  EXPECT_FALSE(detect(false));
  EXPECT_TRUE(device.all().empty());
}

TEST_F(SleepHistoryTest, DetectionFromScreenActivity) {
  // No activity: no night in this mode.
  EXPECT_FALSE(detect(true));
  EXPECT_EQ(device.activity.asked, (QStringList{"2026-01-14", "2026-01-15"}));

  const auto schedule = detect(false);
  device.activity.days[QStringLiteral("2026-01-14")] = {BusySpan{us(local(2026, 1, 14, 19)), us(local(2026, 1, 15, 0, 30))}};
  device.activity.days[QStringLiteral("2026-01-15")] = {BusySpan{us(local(2026, 1, 15, 8)), us(local(2026, 1, 15, 11))}};
  const auto screen = detect(true);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->source, QStringLiteral("auto:screen"));  // replaces the schedule's night
  EXPECT_EQ(screen->bedtime, local(2026, 1, 15, 0, 30));
  EXPECT_EQ(screen->wakeTime, local(2026, 1, 15, 8));
  ASSERT_EQ(device.all().size(), 1u);
  EXPECT_NE(screen->id, schedule->id);
  EXPECT_EQ(detect(true)->id, screen->id);  // identical: nothing written

  // A manual night blocks detection.
  const SleepRecord manual = save(local(2026, 1, 14, 22), local(2026, 1, 15, 6));
  EXPECT_EQ(detect(true)->id, manual.id);
  EXPECT_EQ(detect(false)->id, manual.id);
  EXPECT_EQ(device.all().size(), 1u);
}

TEST_F(SleepHistoryTest, ANightEndingBeforeMidnightIsFiledUnderToday) {
  SaveSleepOptions o;
  o.forDate = local(2026, 1, 14, 12);
  const SleepRecord yesterdays = save(local(2026, 1, 13, 23), local(2026, 1, 14, 7), o);
  // Active until 18:00 yesterday and again from 23:50: the longest gap ends before midnight.
  device.activity.days[QStringLiteral("2026-01-14")] = {
      BusySpan{us(local(2026, 1, 14, 8)), us(local(2026, 1, 14, 20))},
      BusySpan{us(local(2026, 1, 14, 23, 50)), us(local(2026, 1, 15, 10))}};
  const auto night = detect(true, 22, 2);  // range 19:00 yesterday to 05:00
  ASSERT_TRUE(night);
  EXPECT_EQ(night->wakeTime, local(2026, 1, 14, 23, 50));
  EXPECT_EQ(night->date, QStringLiteral("2026-01-15"));
  EXPECT_EQ(detect(true, 22, 2)->id, night->id);  // stored once, not again at each computation
  ASSERT_EQ(device.all().size(), 2u);
  EXPECT_EQ(device.repo->getLast7Days()[5]->id, yesterdays.id);  // yesterday's manual night kept
}

TEST_F(SleepHistoryTest, AManualSaveDuringDetectionWins) {
  auto manual = device.repo->saveRecord(local(2026, 1, 14, 22), local(2026, 1, 15, 6));  // waits for its capture
  auto detection = device.repo->autoDetectLastNight(23, false, false, 7);
  time.advance(1s);
  const SleepRecord saved = runSync(std::move(manual));
  EXPECT_EQ(runSync(std::move(detection))->id, saved.id);
  ASSERT_EQ(device.all().size(), 1u);
  EXPECT_EQ(device.all()[0].source, QStringLiteral("manual"));
}

// --------------------------------------------------------------------------------------------------

// Each device has a store of its own.
class SleepUploadTest : public ::testing::Test, public TestBackend {
 protected:
  void SetUp() override {
    time.clock().setNow(local(2026, 1, 15, 12));
    ASSERT_TRUE(startServer());
    user = QString::fromStdString(addUser("ann@example.com", "Ann"));
    pb = signIn("ann@example.com");
  }
  void TearDown() override {
    device.reset();
    endBackend();
  }
  SleepRecord save(const QDateTime& bed, const QDateTime& wake) {
    auto task = device->repo->saveRecord(bed, wake);
    time.advance(1s);
    return runSync(std::move(task));
  }
  std::vector<devserver::Json> serverNights() { return server.records("sleep_records"); }
  bool synced(const QString& id) {
    for (const SleepRecord& r : device->all())
      if (r.id == id) return r.syncedToServer;
    return false;
  }

  VirtualTime time;
  LogCapture logs;
  QString user;
  std::unique_ptr<Device> device;
};

TEST_F(SleepUploadTest, UploadsSignedInAndReplacesOnTheServer) {
  device = std::make_unique<Device>(pb);
  const SleepRecord first = save(local(2026, 1, 14, 23), local(2026, 1, 15, 7));
  ASSERT_TRUE(waitUntil([&] { return synced(first.id); }));
  auto nights = serverNights();
  ASSERT_EQ(nights.size(), 1u);
  EXPECT_EQ(nights[0]["user"], user.toStdString());
  EXPECT_EQ(nights[0]["date"], "2026-01-15");
  EXPECT_EQ(nights[0]["bedtime"].get<std::string>().substr(0, 19),
            "2026-01-14 22:00:00");  // UTC, as the server keeps dates

  const SleepRecord second = save(local(2026, 1, 14, 22), local(2026, 1, 15, 6));
  ASSERT_TRUE(waitUntil([&] { return synced(second.id) && serverNights().size() == 1; }));
  EXPECT_EQ(serverNights()[0]["id"], second.id.toStdString());
}

TEST_F(SleepUploadTest, SignedOutNightsWaitForTheNextSignIn) {
  pb->authStore().clear();
  device = std::make_unique<Device>(pb);
  const SleepRecord night = save(local(2026, 1, 14, 23), local(2026, 1, 15, 7));
  drainBackgroundWrites();
  EXPECT_TRUE(serverNights().empty());
  runSync(pb->collection(QStringLiteral("users")).authWithPassword(QStringLiteral("ann@example.com"),
                                                                   QStringLiteral("secret-pass-1")));
  device->repo->syncPending();
  ASSERT_TRUE(waitUntil([&] { return synced(night.id); }));
  EXPECT_EQ(serverNights().size(), 1u);
}

TEST_F(SleepUploadTest, RefusalsAndFailures) {
  device = std::make_unique<Device>(pb);
  devserver::DevServer::Fault fault;
  fault.status = 500;
  fault.times = 1;
  server.setFault("POST", "/api/collections/sleep_records/records", fault);
  const SleepRecord failed = save(local(2026, 1, 14, 23), local(2026, 1, 15, 7));
  ASSERT_TRUE(waitUntil([&] { return logs.contains("[sleep] sync error: "); }));
  EXPECT_FALSE(synced(failed.id));
  device->repo->syncPending();
  ASSERT_TRUE(waitUntil([&] { return synced(failed.id); }));

  // A 400 counts as sent only when the server holds the id as this user's own.
  fault.status = 400;
  server.setFault("POST", "/api/collections/sleep_records/records", fault);
  logs.clear();
  SaveSleepOptions o;
  o.forDate = local(2026, 1, 10, 12);
  auto task = device->repo->saveRecord(local(2026, 1, 9, 23), local(2026, 1, 10, 7), o);
  time.advance(1s);
  const SleepRecord refused = runSync(std::move(task));
  ASSERT_TRUE(waitUntil([&] { return logs.contains("[sleep] sync error: "); }));
  EXPECT_FALSE(synced(refused.id));
}

TEST_F(SleepUploadTest, ANightReplacedBeforeItsUploadEndsLeavesOnlyTheNewOne) {
  device = std::make_unique<Device>(pb);
  devserver::DevServer::Fault slow;
  slow.delay = 300ms;
  slow.times = 1;
  server.setFault("POST", "/api/collections/sleep_records/records", slow);
  const SleepRecord first = save(local(2026, 1, 14, 23), local(2026, 1, 15, 7));
  const SleepRecord second = save(local(2026, 1, 14, 22), local(2026, 1, 15, 6));
  ASSERT_TRUE(waitUntil([&] { return synced(second.id); }));
  ASSERT_TRUE(waitUntil([&] {
    auto nights = serverNights();
    return nights.size() == 1 && nights[0]["id"] == second.id.toStdString();
  }));
  drainBackgroundWrites();
  EXPECT_EQ(serverNights().size(), 1u);
  EXPECT_FALSE(synced(first.id));
}

// The old night's delete waits in the outbox while the server refuses it, so that no later pull brings the
// replaced night back.
TEST_F(SleepUploadTest, AReplacedNightsDeleteStaysPendingUntilTheServerTakesIt) {
  device = std::make_unique<Device>(pb);
  auto repo = SleepHistoryRepository::fromStore(pb, {}, device->store);
  const SleepRecord first = runSync(repo->saveRecord(local(2026, 1, 14, 23), local(2026, 1, 15, 7)));
  drainBackgroundWrites(time);
  ASSERT_EQ(serverNights().size(), 1u);
  devserver::DevServer::Fault refuse;
  refuse.status = 503;
  server.setFault("DELETE", "/api/collections/sleep_records/records/*", refuse);
  const SleepRecord second = runSync(repo->saveRecord(local(2026, 1, 14, 22), local(2026, 1, 15, 6)));
  drainBackgroundWrites(time);
  EXPECT_EQ(serverNights().size(), 2u);
  const auto mark = SyncOutbox(device->store).pending(QStringLiteral("sleep_records"), first.id);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->op, SyncOutbox::Op::Delete);

  server.clearFaults();
  runSync(pushPending(pb, QStringLiteral("sleep_records"), device->store));
  ASSERT_EQ(serverNights().size(), 1u);
  EXPECT_EQ(serverNights()[0]["id"], second.id.toStdString());
  EXPECT_FALSE(SyncOutbox(device->store).pending(QStringLiteral("sleep_records"), first.id));
}

}  // namespace
}  // namespace pm::test
