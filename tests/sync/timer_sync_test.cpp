#include "core/services/pocketbase/pocketbase.h"
#include "dev_server.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/data/default_session_repository.h"
#include "support/backend_test.h"
#include "support/raw_server.h"
#include "support/test_env.h"
#include "support/test_token.h"
#include "sync/timer_sync_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

using namespace std::chrono_literals;

struct Received {
  RemoteTimerState state;
  bool fromFetch = false;
};

RemoteTimerState running(qint64 elapsed, qint64 startedAt, qint64 publishedAt) {
  RemoteTimerState r;
  r.status = QStringLiteral("running");
  r.mode = QStringLiteral("chrono");
  r.elapsedSeconds = elapsed;
  r.startedAtEpoch = startedAt;
  r.publishedAtEpoch = publishedAt;
  r.topicId = QStringLiteral("t1");
  return r;
}

devserver::DevServer::Fault failOnce() {
  devserver::DevServer::Fault fault;
  fault.status = 500;
  fault.times = 1;
  return fault;
}

class TimerSyncTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    user = QString::fromStdString(addUser("ann@example.com", "Ann"));
    addUser("bob@example.com", "Bob");
  }

  std::shared_ptr<PocketBase> signedInClient(const std::string& email = "ann@example.com") {
    return signIn(email);
  }
  std::shared_ptr<TimerSyncService> service(std::shared_ptr<PocketBase> pb, qint64 firstSeq = 100) {
    auto record = [this](const RemoteTimerState& s, bool fromFetch) { received.push_back({s, fromFetch}); };
    return TimerSyncService::create(std::move(pb), record, firstSeq);
  }
  std::vector<devserver::Json> records() { return server.records("timer_state"); }
  int count(const char* method) {
    return server.requestCount(method, "/api/collections/timer_state/records**");
  }
  // Lets the debounce fire and the services' writes end.
  bool flushed(std::initializer_list<TimerSyncService*> services) {
    time.advance(TimerSyncService::kDebounce);
    return waitUntil([&] {
      for (TimerSyncService* s : services)
        if (s->writing()) return false;
      return true;
    });
  }
  qint64 now() { return time.clock().nowSecs(); }

  VirtualTime time;
  LogCapture logs;
  QString user;
  std::vector<Received> received;
};

TEST_F(TimerSyncTest, ABurstIsOneWriteOfItsLastStateAfterTheDebounce) {
  auto sync = service(signedInClient());
  sync->publish(running(1, now() - 1, now()));
  time.advance(30ms);
  sync->publish(running(2, now() - 2, now()));
  time.advance(30ms);
  sync->publish(running(3, now() - 3, now()));
  time.advance(79ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(server.requestCount("*", "/api/collections/timer_state/**"), 0);

  time.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return !sync->writing(); }));
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(sync->cachedRecordId(), QString::fromStdString(records()[0]["id"].get<std::string>()));
  const devserver::Json r = records()[0];
  EXPECT_EQ(r["elapsed_seconds"], 3);
  EXPECT_EQ(r["user"], user.toStdString());
  EXPECT_EQ(r["status"], "running");
  EXPECT_EQ(r["topic_id"], "t1");
  EXPECT_EQ(r["mood"], "");
  EXPECT_EQ(r["seq"], 101);
  EXPECT_EQ(count("POST"), 1);
}

TEST_F(TimerSyncTest, CreatesThenUpdatesTheCachedRecordAndRecreatesItWhenGone) {
  auto sync = service(signedInClient());
  sync->publish(running(1, now() - 1, now()));
  ASSERT_TRUE(flushed({sync.get()}));
  ASSERT_TRUE(sync->cachedRecordId().has_value());
  const QString first = *sync->cachedRecordId();
  EXPECT_EQ(records().at(0)["id"], first.toStdString());
  const int lookups = count("GET");

  sync->publish(running(2, now() - 2, now()));
  ASSERT_TRUE(flushed({sync.get()}));
  EXPECT_EQ(records().at(0)["elapsed_seconds"], 2);
  EXPECT_EQ(count("GET"), lookups);  // no lookup: the cached id is updated
  EXPECT_EQ(count("PATCH"), 1);

  // Deleted on the server: the update's 404 leads to a lookup that finds nothing, and a new record.
  server.removeRecord("timer_state", first.toStdString());
  sync->publish(running(3, now() - 3, now()));
  ASSERT_TRUE(flushed({sync.get()}));
  ASSERT_EQ(records().size(), 1u);
  EXPECT_NE(sync->cachedRecordId(), first);
  EXPECT_EQ(records().at(0)["id"], sync->cachedRecordId()->toStdString());
  EXPECT_EQ(records().at(0)["elapsed_seconds"], 3);

  // A failed write is logged, its number leaves the pending set, and the next write goes on.
  server.setFault("PATCH", "/api/collections/timer_state/records/*", failOnce());
  sync->publish(running(4, now() - 4, now()));
  ASSERT_TRUE(flushed({sync.get()}));
  EXPECT_TRUE(logs.contains("[timersync] publish error: "));
  EXPECT_EQ(sync->pendingEchoes(), 3);  // the three earlier writes, never echoed: nothing subscribed
  sync->publish(running(5, now() - 5, now()));
  ASSERT_TRUE(flushed({sync.get()}));
  EXPECT_EQ(records().at(0)["elapsed_seconds"], 5);
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(TimerSyncTest, AStateWaitsWhileTheTokenIsExpiredAndTheNextPublishReplacesIt) {
  auto sync = service(signedInClient());
  const QDateTime start = time.clock().now();
  time.clock().setNow(start.addYears(5));  // past the token's expiry
  sync->publish(running(1, now() - 1, now()));
  time.advance(TimerSyncService::kDebounce);
  QCoreApplication::processEvents();
  EXPECT_EQ(server.requestCount("*", "/api/collections/timer_state/**"), 0);

  time.clock().setNow(start);
  sync->publish(running(2, now() - 2, now()));
  ASSERT_TRUE(flushed({sync.get()}));
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["elapsed_seconds"], 2);
}

TEST_F(TimerSyncTest, TheEchoOfAnOwnWriteIsRecognisedOnceAndOtherWritesAreHandedOver) {
  auto pb = signedInClient();
  auto sync = service(pb);
  runSync(sync->start());
  ASSERT_TRUE(sync->isStarted());
  EXPECT_TRUE(received.empty());  // no record yet: nothing fetched

  sync->publish(running(1, now() - 1, now()));
  ASSERT_TRUE(flushed({sync.get()}));
  ASSERT_TRUE(waitUntil([&] { return sync->pendingEchoes() == 0; }));
  EXPECT_TRUE(received.empty());

  // The same number again (another device that drew it) is no longer taken for an echo.
  devserver::Json again = records().at(0);
  again["elapsed_seconds"] = 7;
  server.putRecord("timer_state", again);
  ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0].state.elapsedSeconds, 7);
  EXPECT_FALSE(received[0].fromFetch);

  // Another device of the user writes while an own write is pending: handed over; a delete event too.
  auto other = service(signedInClient(), 5000);
  sync->publish(running(8, now() - 8, now()));
  other->publish(running(9, now() - 9, now()));
  ASSERT_TRUE(flushed({sync.get(), other.get()}));
  ASSERT_TRUE(waitUntil([&] { return received.size() == 2 && sync->pendingEchoes() == 0; }));
  EXPECT_EQ(received[1].state.elapsedSeconds, 9);
  EXPECT_EQ(received[1].state.topicId, QStringLiteral("t1"));
  EXPECT_EQ(received[1].state.user, user);
  const devserver::Json last = records().at(0);
  server.removeRecord("timer_state", last["id"].get<std::string>());
  ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
  EXPECT_EQ(received[2].state.elapsedSeconds, last["elapsed_seconds"].get<qint64>());

  runSync(sync->stop());
  EXPECT_FALSE(sync->isStarted());
  EXPECT_FALSE(logs.contains("[timersync]"));
}

TEST_F(TimerSyncTest, StartHandsTheCurrentRecordOverOnceWhateverItsSeq) {
  auto sync = service(signedInClient());
  // An own write whose echo was never heard (not subscribed yet): its "seq" 101 is still pending.
  sync->publish(running(1, now() - 1, now()));
  ASSERT_TRUE(flushed({sync.get()}));
  ASSERT_EQ(sync->pendingEchoes(), 1);
  server.putRecord("timer_state", {{"id", records().at(0)["id"]},
                                   {"user", user.toStdString()},
                                   {"status", "running"},
                                   {"mode", "timer"},
                                   {"total_seconds", 1500},
                                   {"elapsed_seconds", 60},
                                   {"started_at_epoch", now() - 60},
                                   {"published_at_epoch", now()},
                                   {"topic_id", ""},
                                   {"mood", "calm"},
                                   {"seq", 101}});
  runSync(sync->start());
  runSync(sync->start());  // already started: nothing more
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].fromFetch);
  const RemoteTimerState& r = received[0].state;
  EXPECT_EQ(r.mode, QStringLiteral("timer"));
  EXPECT_EQ(r.totalSeconds, 1500);
  EXPECT_EQ(r.elapsedSeconds, 60);
  EXPECT_EQ(r.topicId, std::nullopt);  // "" arrives as none
  EXPECT_EQ(r.mood, QStringLiteral("calm"));
  EXPECT_EQ(sync->cachedRecordId(), QString::fromStdString(records().at(0)["id"].get<std::string>()));
  runSync(sync->stop());
}

TEST_F(TimerSyncTest, AFailedSubscriptionIsLoggedAndRetriedByTheNextStart) {
  auto pb = signedInClient();
  auto sync = service(pb);
  server.setFault("POST", "/api/realtime", failOnce());
  runSync(sync->start());
  EXPECT_FALSE(sync->isStarted());
  EXPECT_TRUE(logs.contains("[timersync] subscribe error: "));
  EXPECT_EQ(count("GET"), 0);  // no fetch after a failed subscription

  runSync(sync->start());
  EXPECT_TRUE(sync->isStarted());
  EXPECT_EQ(pb->realtime().subscriptions().size(), 1);
  runSync(sync->stop());
}

TEST_F(TimerSyncTest, StopWritesAWaitingStateAndEndsOnlyItsOwnSubscription) {
  auto pb = signedInClient();
  auto sync = service(pb);
  runSync(sync->start());
  // Another feature on the same topic, under another filter.
  int othersEvents = 0;
  RealtimeCallback onOther = [&](const RealtimeEvent&) { ++othersEvents; };
  SubscribeOptions options;
  options.filter = QStringLiteral("status = 'running'");
  runSync(pb->collection(QStringLiteral("timer_state")).subscribe(QStringLiteral("*"), onOther, options));
  ASSERT_EQ(pb->realtime().subscriptions().size(), 2);

  sync->publish(running(4, now() - 4, now()));
  runSync(sync->stop());
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["elapsed_seconds"], 4);
  EXPECT_EQ(sync->pendingEchoes(), 0);
  const QStringList left = pb->realtime().subscriptions();
  ASSERT_EQ(left.size(), 1);
  EXPECT_TRUE(left[0].contains(QStringLiteral("running")));
  ASSERT_TRUE(waitUntil([&] { return othersEvents == 1; }));  // the other still hears the write
  EXPECT_TRUE(received.empty());

  // A later start subscribes again, keeps the cached record and hands over the stored state it fetched.
  // The server's event for the stop's own write may still be on its way on a loaded machine and reach the
  // new subscription after the fetch: it carries the same state.
  const auto id = sync->cachedRecordId();
  runSync(sync->start());
  EXPECT_EQ(sync->cachedRecordId(), id);
  ASSERT_GE(received.size(), 1u);
  EXPECT_LE(received.size(), 2u);
  EXPECT_TRUE(received[0].fromFetch);
  for (const auto& r : received) EXPECT_EQ(r.state.elapsedSeconds, 4);
  runSync(sync->stop());
}

// One device of the user: its own client, store, session repository, timer and sync service.
struct Device {
  Device(std::shared_ptr<PocketBase> client, const AppUser& user) : pb(std::move(client)) {
    store.init(dir.path());
    store.registerAdapter<Session>();
    runSync(DefaultSessionRepository::init(store));
    repo = DefaultSessionRepository::fromStore(pb, store);
    auto toTimer = [this](const RemoteTimerState& state, bool fromFetch) {
      container->notifier(timerProvider).applyRemote(state, fromFetch);
    };
    sync = TimerSyncService::create(pb, toTimer);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(repo)),
        authStateProvider.overrideWithValue(std::optional<AppUser>(user)),
        timerStatePublisherProvider.overrideWithValue(std::static_pointer_cast<TimerStatePublisher>(sync)),
    });
    container->read(authStateProvider);
  }
  ~Device() {
    drainBackgroundWrites();
    container.reset();
    store.closeAll();
  }
  TimerNotifier& timer() { return container->notifier(timerProvider); }
  TimerState state() { return container->read(timerProvider); }

  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<PocketBase> pb;
  std::shared_ptr<DefaultSessionRepository> repo;
  std::shared_ptr<TimerSyncService> sync;
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(TimerSyncTest, TwoDevicesOfOneUserShareOneRunAndSaveOneSession) {
  const AppUser ann{user, QStringLiteral("ann@example.com"), QStringLiteral("Ann"), {}};
  Device a(signedInClient(), ann);
  Device b(signedInClient(), ann);
  runSync(a.sync->start());

  a.timer().setMode();
  a.timer().start();
  ASSERT_TRUE(flushed({a.sync.get()}));
  ASSERT_EQ(records().size(), 1u);
  // B starts afterwards: the fetch hands it the run.
  runSync(b.sync->start());
  ASSERT_TRUE(b.state().isRunning());
  EXPECT_EQ(b.state().anchor(), a.state().anchor());
  EXPECT_EQ(b.state().mode, a.state().mode);

  time.advance(300s);
  runSync(a.timer().stop());
  ASSERT_TRUE(flushed({a.sync.get()}));
  // B hears the end through the realtime stream and drops the run without saving it again.
  ASSERT_TRUE(waitUntil([&] { return !b.state().isRunning(); }));
  EXPECT_FALSE(a.state().isRunning());
  ASSERT_TRUE(
      waitUntil([&] { return server.records("sessions").size() == 1 && a.repo->getAll().size() == 1; }));
  EXPECT_EQ(server.records("sessions")[0]["duration"], 300);
  EXPECT_TRUE(b.repo->getAll().empty());
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["status"], "idle");

  runSync(a.sync->stop());
  runSync(b.sync->stop());
  EXPECT_FALSE(logs.contains("[timersync]"));
}

// The app restarts the service on every reconnect (the window coming back to the front among them). A run
// ended between the service's stop and its next fetch is still running on the server until the debounced
// write goes up: that stale state must not bring the run back, nor overwrite the end on the server.
TEST_F(TimerSyncTest, ARunEndedWhileTheServiceRestartsStaysEnded) {
  const AppUser ann{user, QStringLiteral("ann@example.com"), QStringLiteral("Ann"), {}};
  Device a(signedInClient(), ann);
  runSync(a.sync->start());
  a.timer().setMode();
  a.timer().start();
  ASSERT_TRUE(flushed({a.sync.get()}));
  time.advance(600s);

  runSync(a.sync->stop());
  runSync(a.timer().stop());
  ASSERT_EQ(records().at(0)["status"], "running");  // the end still waits in the debounce
  runSync(a.sync->start());
  EXPECT_FALSE(a.state().isRunning());

  ASSERT_TRUE(flushed({a.sync.get()}));
  EXPECT_FALSE(a.state().isRunning());
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]["status"], "idle");
  ASSERT_TRUE(waitUntil([&] { return server.records("sessions").size() == 1; }));
  EXPECT_EQ(server.records("sessions")[0]["duration"], 600);
  runSync(a.sync->stop());
}

// A backend that breaks its promise and sends another user's record, fetched and through the stream.
class ForeignRecordTest : public ::testing::Test {
 protected:
  static QString jwt(qint64 exp) { return unsignedToken(QStringLiteral("ann"), exp); }
  static QByteArray record(const char* id, const char* owner, int elapsed) {
    return QByteArray(R"({"id":")") + id + R"(","user":")" + owner +
           R"(","status":"running","mode":"chrono","elapsed_seconds":)" + QByteArray::number(elapsed) +
           R"(,"seq":9})";
  }
  void SetUp() override {
    server.on("GET", "/api/realtime", [this](const RawServer::Request&, QTcpSocket* socket) {
      stream = socket;
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
      socket->write("id:c1\nevent:PB_CONNECT\ndata:{\"clientId\":\"c1\"}\n\n");
    });
    server.on("POST", "/api/realtime", [this](const RawServer::Request& request, QTcpSocket* socket) {
      const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
      if (body.contains("subscriptions") && !body["subscriptions"].empty())
        topic = QByteArray::fromStdString(body["subscriptions"][0].get<std::string>());
      RawServer::respond(socket, 204, {}, {});
    });
    const QByteArray list = "{\"page\":1,\"perPage\":1,\"totalItems\":-1,\"totalPages\":-1,\"items\":[" +
                            record("bobrecord000001", "bob", 50) + "]}";
    server.on(
        "GET", "/api/collections/timer_state/records",
        [list](const RawServer::Request&, QTcpSocket* socket) { RawServer::respondJson(socket, list); });
    server.on("POST", "/api/collections/timer_state/records",
              [this](const RawServer::Request&, QTcpSocket* socket) {
                RawServer::respondJson(socket, record("annrecord000001", "ann", 1));
              });
    pb = std::make_shared<PocketBase>(server.baseUrl());
    Json user = Json::object();
    user["id"] = "ann";
    pb->authStore().save(jwt(time.clock().nowSecs() + 3600), user);
  }
  void send(const QByteArray& data) { stream->write("event:" + topic + "\ndata:" + data + "\n\n"); }

  VirtualTime time;
  RawServer server;
  std::shared_ptr<PocketBase> pb;
  QPointer<QTcpSocket> stream;
  QByteArray topic;
};

TEST_F(ForeignRecordTest, IsNeitherHandedOverNorCachedNorWritten) {
  std::vector<Received> received;
  auto onState = [&](const RemoteTimerState& s, bool fromFetch) { received.push_back({s, fromFetch}); };
  auto sync = TimerSyncService::create(pb, onState);
  runSync(sync->start());
  ASSERT_TRUE(sync->isStarted());
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(sync->cachedRecordId(), std::nullopt);

  // The lookup finds Bob's record: Ann's state goes into a new record of hers, not over his.
  sync->publish(running(1, time.clock().nowSecs() - 1, time.clock().nowSecs()));
  time.advance(TimerSyncService::kDebounce);
  ASSERT_TRUE(waitUntil([&] { return sync->cachedRecordId().has_value(); }));
  EXPECT_EQ(sync->cachedRecordId(), QStringLiteral("annrecord000001"));
  EXPECT_EQ(server.requestCount("PATCH", "/api/collections/timer_state/records/bobrecord000001"), 0);

  ASSERT_FALSE(topic.isEmpty());
  send(R"({"action":"update","record":)" + record("bobrecord000001", "bob", 60) + "}");
  send(R"({"action":"update","record":)" + record("annrecord000001", "ann", 70) + "}");
  ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].state.elapsedSeconds, 70);
  EXPECT_EQ(received[0].state.user, QStringLiteral("ann"));
  runSync(sync->stop());
}

}  // namespace
}  // namespace pm::test
