#include "core/services/backend_writes.h"
#include "core/services/pb_ids.h"
#include "core/services/pocketbase/pocketbase.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/timer/application/timer_notifier.h"
#include "features/timer/data/default_session_repository.h"
#include "support/backend_test.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

using namespace std::chrono_literals;

QDateTime local(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

using test::waitUntil;

// One device: its own store with the sessions boxes, and a repository over a backend client.
struct Device {
  explicit Device(std::shared_ptr<PocketBase> client = nullptr) : pb(std::move(client)) {
    store.init(dir.path());
    store.registerAdapter<Session>();
    runSync(DefaultSessionRepository::init(store));
    repo = DefaultSessionRepository::fromStore(pb, store);
  }
  ~Device() {
    drainBackgroundWrites();
    store.closeAll();
  }
  std::optional<Session> get(const QString& id) const {
    auto all = repo->getAll();
    for (const Session& s : all)
      if (s.id == id) return s;
    return std::nullopt;
  }
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<PocketBase> pb;
  std::shared_ptr<DefaultSessionRepository> repo;
};

SaveSessionOptions opts(std::optional<QDateTime> end = std::nullopt, QString source = QStringLiteral("hard"),
                        QString category = QStringLiteral("study")) {
  SaveSessionOptions o;
  o.completedAt = end;
  o.source = std::move(source);
  o.category = std::move(category);
  return o;
}

class SessionRepositoryLocalTest : public ::testing::Test {
 protected:
  VirtualTime time;
  Device device;
  SessionRepository& repo() { return *device.repo; }
  void setNow(const QDateTime& now) { time.clock().setNow(now); }
  Session save(qint64 seconds, SaveSessionOptions o) { return runSync(repo().saveSession(true, seconds, std::move(o))); }
  std::vector<Session> soft() {
    std::vector<Session> out;
    for (const Session& s : repo().getAll())
      if (s.source == QStringLiteral("soft")) out.push_back(s);
    return out;
  }
};

TEST_F(SessionRepositoryLocalTest, SavesOncePerDedupKeyAndRandomIdsOtherwise) {
  SaveSessionOptions o;
  o.mode = QStringLiteral("chrono");
  o.dedupKey = QStringLiteral("hard:u1:1767225600");
  const Session first = save(90, o);
  EXPECT_EQ(first.id, pbDeterministicId(*o.dedupKey));
  EXPECT_FALSE(first.syncedToServer);
  EXPECT_EQ(first.completedAt, time.clock().now());
  const Session second = save(120, o);
  EXPECT_EQ(second, first);  // the stored one, with its own duration
  EXPECT_EQ(repo().getAll().size(), 1u);

  const Session a = save(10, {});
  const Session b = save(10, {});
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id.size(), 15);
  EXPECT_EQ(a.mode, QStringLiteral("pomodoro"));
  EXPECT_EQ(repo().getAll().size(), 3u);
  EXPECT_EQ(device.repo->ownerOf(a.id), QString());  // made signed out
}

TEST_F(SessionRepositoryLocalTest, UpdateKeepsOrClearsTheTopic) {
  SaveSessionOptions o;
  o.topicId = QStringLiteral("t1");
  const Session s = save(60, o);
  const QDateTime end = s.completedAt.addSecs(600);
  runSync(repo().updateSession(s.id, 300, end));
  EXPECT_EQ(device.get(s.id)->topicId, QStringLiteral("t1"));
  EXPECT_EQ(device.get(s.id)->durationSeconds, 300);
  EXPECT_EQ(device.get(s.id)->completedAt, end);
  runSync(repo().updateSession(s.id, 300, end, QStringLiteral("t2"), true));
  EXPECT_FALSE(device.get(s.id)->topicId);
  runSync(repo().updateSession(QStringLiteral("unknown"), 1, end));
  EXPECT_EQ(repo().getAll().size(), 1u);
  runSync(repo().deleteSession(s.id));
  EXPECT_TRUE(repo().getAll().empty());
}

// The sessions a view of a few days reads: by the span, not the end alone; edits made after the ends
// were cached are seen; the interface's plain filter over getAll() agrees.
TEST_F(SessionRepositoryLocalTest, SessionsTouchingAWindow) {
  setNow(local(2026, 3, 20, 12));
  const qint64 from = local(2026, 3, 10, 0).toMSecsSinceEpoch();
  const qint64 to = local(2026, 3, 11, 0).toMSecsSinceEpoch();
  Session s;
  s.syncedToServer = true;
  const auto put = [&](const QString& id, const QDateTime& end, qint64 seconds) {
    s.id = id;
    s.completedAt = end;
    s.durationSeconds = seconds;
    runSync(repo().saveRecord(s));
  };
  put(QStringLiteral("a-inside"), local(2026, 3, 10, 9), 600);
  put(QStringLiteral("b-ends-at-from"), local(2026, 3, 10, 0), 600);
  put(QStringLiteral("c-ends-before"), local(2026, 3, 9, 23, 59), 60);
  put(QStringLiteral("d-starts-at-to"), local(2026, 3, 11, 1), 3600);
  put(QStringLiteral("e-starts-before-to"), local(2026, 3, 11, 1), 3601);
  put(QStringLiteral("f-backwards-into"), local(2026, 3, 9, 23), -7200);
  put(QStringLiteral("g-spans-all"), local(2026, 3, 12, 0), 4 * 86'400);
  const QStringList expected = {QStringLiteral("a-inside"), QStringLiteral("b-ends-at-from"),
                                QStringLiteral("e-starts-before-to"), QStringLiteral("f-backwards-into"),
                                QStringLiteral("g-spans-all")};
  const auto ids = [](const std::vector<Session>& sessions) {
    QStringList out;
    for (const Session& x : sessions) out << x.id;
    return out;
  };
  EXPECT_EQ(ids(repo().sessionsTouching(from, to)), expected);
  EXPECT_EQ(ids(repo().SessionRepository::sessionsTouching(from, to)), expected);

  runSync(repo().updateSession(QStringLiteral("a-inside"), 600, local(2026, 3, 15, 9)));
  runSync(repo().deleteSession(QStringLiteral("g-spans-all")));
  EXPECT_EQ(ids(repo().sessionsTouching(from, to)),
            (QStringList{QStringLiteral("b-ends-at-from"), QStringLiteral("e-starts-before-to"),
                         QStringLiteral("f-backwards-into")}));
}

TEST_F(SessionRepositoryLocalTest, TodaysStudySeconds) {
  setNow(local(2026, 3, 10, 12));
  save(2 * 3600, opts(local(2026, 3, 10, 4)));                          // 02:00-04:00: one hour after 03:00
  save(1800, opts(local(2026, 3, 10, 11), QStringLiteral("soft")));    // soft counts here
  save(3600, opts(local(2026, 3, 10, 11), "hard", QStringLiteral("sport")));  // sport never
  save(3600, opts(local(2026, 3, 9, 22)));                              // yesterday
  EXPECT_EQ(repo().todayStudySeconds(3), 3600 + 1800);
  EXPECT_EQ(repo().todayStudySeconds(0), 7200 + 1800);

  // Hard seconds: whole sessions that ended since midnight, soft and sport left out.
  save(3600, opts(local(2026, 3, 10, 0, 30)));  // began the day before
  EXPECT_EQ(repo().todayHardStudySeconds(), 7200 + 3600);
}

TEST_F(SessionRepositoryLocalTest, OneSoftSessionForToday) {
  setNow(local(2026, 3, 10, 12));
  runSync(repo().upsertSoftSessionForToday(0));
  EXPECT_TRUE(repo().getAll().empty());

  save(3600, opts(local(2026, 3, 10, 11)));  // hard, 10:00-11:00
  runSync(repo().upsertSoftSessionForToday(600));
  ASSERT_EQ(soft().size(), 1u);
  const Session first = soft()[0];
  EXPECT_EQ(first.completedAt, local(2026, 3, 10, 10));  // ends where today's first hard session begins
  EXPECT_EQ(first.mode, QStringLiteral("pomodoro"));

  runSync(repo().upsertSoftSessionForToday(600));
  ASSERT_EQ(soft().size(), 1u);
  EXPECT_EQ(soft()[0].id, first.id);  // unchanged

  runSync(repo().upsertSoftSessionForToday(11 * 3600));  // would begin before midnight
  ASSERT_EQ(soft().size(), 1u);
  EXPECT_EQ(soft()[0].completedAt, local(2026, 3, 10, 11));
  EXPECT_EQ(soft()[0].durationSeconds, 11 * 3600);

  runSync(repo().upsertSoftSessionForToday(0));
  EXPECT_TRUE(soft().empty());
  EXPECT_EQ(repo().getAll().size(), 1u);
}

TEST_F(SessionRepositoryLocalTest, OneSoftSessionPerSpan) {
  setNow(local(2026, 3, 10, 12));
  const std::vector<SoftSpan> spans{{local(2026, 3, 10, 9), local(2026, 3, 10, 9, 30)},
                                    {local(2026, 3, 10, 10), local(2026, 3, 10, 10).addMSecs(900)},  // under 1 s
                                    {local(2026, 3, 10, 11), local(2026, 3, 10, 11, 15)}};
  runSync(repo().replaceSoftSessionsForToday(spans));
  ASSERT_EQ(soft().size(), 2u);
  std::set<QString> ids;
  for (const Session& s : soft()) ids.insert(s.id);

  runSync(repo().replaceSoftSessionsForToday(spans));
  std::set<QString> again;
  for (const Session& s : soft()) again.insert(s.id);
  EXPECT_EQ(again, ids);  // the same spans change nothing

  runSync(repo().replaceSoftSessionsForToday({}));
  EXPECT_TRUE(soft().empty());
}

TEST_F(SessionRepositoryLocalTest, TodayIsTheCalendarDayOnAClockChange) {
  // 25 October 2026 has 25 hours in Brussels: a soft session at 23:30 is still today's.
  setNow(local(2026, 10, 25, 23, 45));
  runSync(repo().upsertSoftSessionForToday(600));
  const QString id = soft()[0].id;
  setNow(local(2026, 10, 25, 23, 50));
  runSync(repo().upsertSoftSessionForToday(600));
  ASSERT_EQ(soft().size(), 1u);
  EXPECT_EQ(soft()[0].id, id);
  EXPECT_EQ(repo().todayHardStudySeconds(), 0);
}

TEST_F(SessionRepositoryLocalTest, SoftSessionsOfOtherDevicesStay) {
  setNow(local(2026, 3, 10, 12));
  save(600, opts(local(2026, 3, 10, 9), QStringLiteral("soft")));  // synced in from another device
  runSync(repo().upsertSoftSessionForToday(300));
  runSync(repo().replaceSoftSessionsForToday({}));
  ASSERT_EQ(soft().size(), 1u);
  EXPECT_EQ(soft()[0].durationSeconds, 600);
  runSync(repo().upsertSoftSessionForToday(0));
  EXPECT_EQ(soft().size(), 1u);
}

TEST_F(SessionRepositoryLocalTest, SoftSessionOnTheLogicalDayNeverEndsAfterNow) {
  // 00:30 with cut-off 3: the logical day began yesterday at 03:00; yesterday evening's soft session is
  // replaced, not booked beside a new one.
  setNow(local(2026, 3, 9, 22));
  runSync(repo().upsertSoftSessionForToday(1800, 3));
  setNow(local(2026, 3, 10, 0, 30));
  save(3600, opts(local(2026, 3, 9, 21)));  // hard 20:00-21:00 yesterday evening
  EXPECT_EQ(repo().todayHardStudySeconds(3), 3600);
  EXPECT_EQ(repo().todayHardStudySeconds(0), 0);
  runSync(repo().upsertSoftSessionForToday(22 * 3600, 3));
  ASSERT_EQ(soft().size(), 1u);
  EXPECT_EQ(soft()[0].durationSeconds, 22 * 3600);
  // Before the hard session it would begin before 03:00; moved, it would end after now: it ends now.
  EXPECT_EQ(soft()[0].completedAt, local(2026, 3, 10, 0, 30));
}

// --------------------------------------------------------------------------------------------------

// Each device has a store and a client of its own.
class SessionRepositoryServerTest : public ::testing::Test, public TestBackend {
 protected:
  void SetUp() override {
    ASSERT_TRUE(startServer());
    user = QString::fromStdString(addUser("ann@example.com", "Ann"));
  }
  void TearDown() override { endBackend(); }

  std::shared_ptr<PocketBase> signedInClient(const std::string& email = "ann@example.com") {
    return signIn(email);
  }
  std::vector<devserver::Json> serverSessions() { return server.records("sessions"); }
  static bool synced(const Device& d, const QString& id) {
    auto s = d.get(id);
    return s && s->syncedToServer;
  }

  VirtualTime time;
  LogCapture logs;
  QString user;
};

TEST_F(SessionRepositoryServerTest, OneRunSavedOnTwoDevicesIsOneRecord) {
  Device a(signedInClient());
  Device b(signedInClient());
  SaveSessionOptions o;
  o.mode = QStringLiteral("chrono");
  o.topicId = QStringLiteral("t1");
  o.dedupKey = QStringLiteral("hard:") + user + QStringLiteral(":1767225600");
  const Session fromA = runSync(a.repo->saveSession(true, 1500, o));
  ASSERT_TRUE(waitUntil([&] { return synced(a, fromA.id); }));
  const Session fromB = runSync(b.repo->saveSession(true, 1490, o));
  EXPECT_EQ(fromB.id, fromA.id);
  // B's create is refused as a duplicate; the server shows the record as the user's own: sent.
  ASSERT_TRUE(waitUntil([&] { return synced(b, fromA.id); }));

  const auto records = serverSessions();
  ASSERT_EQ(records.size(), 1u);
  const devserver::Json& r = records[0];
  EXPECT_EQ(r["id"], fromA.id.toStdString());
  EXPECT_EQ(r["user"], user.toStdString());
  EXPECT_EQ(r["duration"], 1500);
  EXPECT_EQ(r["mode"], "chrono");
  EXPECT_EQ(r["topic_id"], "t1");
  EXPECT_EQ(r["source"], "hard");
  EXPECT_EQ(r["started_at"], "2025-12-31 23:35:00.000Z");  // 1,500 s before the virtual 2026-01-01T00:00Z
  EXPECT_EQ(server.requestCount("POST", "/api/collections/sessions/records"), 2);
  EXPECT_FALSE(logs.contains("[session]"));
}

TEST_F(SessionRepositoryServerTest, TwoTimersStoppingTheSameRunLeaveOneSession) {
  Device a(signedInClient());
  Device b(signedInClient());
  const AppUser ann{user, QStringLiteral("ann@example.com"), QStringLiteral("Ann"), {}};
  const auto containerFor = [&](Device& d) {
    auto c = std::make_unique<ProviderContainer>(std::vector<Override>{
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(d.repo)),
        authStateProvider.overrideWithValue(std::optional<AppUser>(ann)),
    });
    c->read(authStateProvider);
    return c;
  };
  auto onA = containerFor(a);
  auto onB = containerFor(b);
  TimerNotifier& timerA = onA->notifier(timerProvider);
  TimerNotifier& timerB = onB->notifier(timerProvider);
  timerA.setMode();
  timerA.start();
  time.advance(5s);
  // B takes the run over from A's published state.
  RemoteTimerState r;
  r.status = QStringLiteral("running");
  r.mode = QStringLiteral("chrono");
  r.elapsedSeconds = 5;
  r.startedAtEpoch = time.clock().nowSecs() - 5;
  r.publishedAtEpoch = time.clock().nowSecs();
  r.user = user;
  timerB.applyRemote(r);
  time.advance(300s);
  runSync(timerA.stop());
  runSync(timerB.stop());

  const auto ids = [](Device& d) {
    std::vector<QString> out;
    for (const Session& s : d.repo->getAll()) out.push_back(s.id);
    return out;
  };
  ASSERT_EQ(ids(a).size(), 1u);
  EXPECT_EQ(ids(a), ids(b));
  const QString id = ids(a)[0];
  ASSERT_TRUE(waitUntil([&] { return synced(a, id) && synced(b, id); }));
  ASSERT_EQ(serverSessions().size(), 1u);
  EXPECT_EQ(serverSessions()[0]["duration"], 305);
  EXPECT_EQ(serverSessions()[0]["mode"], "chrono");
}

TEST_F(SessionRepositoryServerTest, ARefusedUploadOfAnotherUsersIdStaysUnsent) {
  const QString id = pbDeterministicId(QStringLiteral("hard:someone:1"));
  server.putRecord("sessions", {{"id", id.toStdString()}, {"user", "someone-else00"}, {"duration", 5}});
  Device d(signedInClient());
  SaveSessionOptions o;
  o.dedupKey = QStringLiteral("hard:someone:1");
  runSync(d.repo->saveSession(true, 60, o));
  ASSERT_TRUE(waitUntil([&] { return logs.contains("[session] sync rejected: "); }));
  EXPECT_FALSE(synced(d, id));
  EXPECT_EQ(logs.lines().filter(QStringLiteral("[session]")).size(), 1);
}

TEST_F(SessionRepositoryServerTest, FailedUploadsAreRetriedOnceThenLeftForSyncPending) {
  Device d(signedInClient());
  devserver::DevServer::Fault fault;
  fault.status = 503;
  fault.times = 2;
  server.setFault("POST", "/api/collections/sessions/records", fault);
  const Session s = runSync(d.repo->saveSession(true, 60, {}));
  ASSERT_TRUE(waitUntil([&] { return logs.contains("[session] sync error attempt 0: "); }));
  time.advance(3s);
  ASSERT_TRUE(waitUntil([&] { return logs.contains("[session] sync error attempt 1: "); }));
  EXPECT_FALSE(synced(d, s.id));
  EXPECT_TRUE(serverSessions().empty());

  d.repo->syncPending();
  ASSERT_TRUE(waitUntil([&] { return synced(d, s.id); }));
  EXPECT_EQ(serverSessions().size(), 1u);
}

TEST_F(SessionRepositoryServerTest, SyncPendingSendsOnlyTheSignedInUsersSessions) {
  server.createUser("bob@example.com", "secret-pass-1", "Bob");
  auto pb = signedInClient();
  Device d(pb);
  devserver::DevServer::Fault refuse;
  refuse.status = 503;
  refuse.times = 2;
  server.setFault("POST", "/api/collections/sessions/records", refuse);
  const Session anns = runSync(d.repo->saveSession(true, 60, {}));
  ASSERT_TRUE(waitUntil([&] { return logs.contains("[session] sync error attempt 0: "); }));
  time.advance(3s);
  ASSERT_TRUE(waitUntil([&] { return logs.contains("[session] sync error attempt 1: "); }));
  EXPECT_EQ(d.repo->ownerOf(anns.id), user);

  pb->authStore().clear();
  const Session signedOut = runSync(d.repo->saveSession(true, 70, {}));
  runSync(pb->collection(QStringLiteral("users")).authWithPassword(QStringLiteral("bob@example.com"),
                                                                   QStringLiteral("secret-pass-1")));
  d.repo->syncPending();
  ASSERT_TRUE(waitUntil([&] { return synced(d, signedOut.id); }));
  EXPECT_FALSE(synced(d, anns.id));
  const auto records = serverSessions();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["id"], signedOut.id.toStdString());
}

TEST_F(SessionRepositoryServerTest, EditsPlacesAndDeletesOfSyncedSessions) {
  Device d(signedInClient());
  const Session s = runSync(d.repo->saveSession(true, 600, {}));
  ASSERT_TRUE(waitUntil([&] { return synced(d, s.id); }));

  runSync(d.repo->updateSession(s.id, 900, s.completedAt, QStringLiteral("t7")));
  ASSERT_TRUE(waitUntil([&] { return server.record("sessions", s.id.toStdString()).value()["duration"] == 900; }));
  EXPECT_EQ(server.record("sessions", s.id.toStdString()).value()["topic_id"], "t7");

  // A place is added only where the server has none.
  runSync(d.repo->tagSessionLocationIfEmpty(s.id, CapturedPosition{50.85, QStringLiteral("loc1"), 4.35}));
  auto record = server.record("sessions", s.id.toStdString()).value();
  EXPECT_EQ(record["location_id"], "loc1");
  EXPECT_TRUE(d.get(s.id)->hasCoords());
  runSync(d.repo->tagSessionLocationIfEmpty(s.id, CapturedPosition{1, QStringLiteral("loc2"), 2}));
  EXPECT_EQ(server.record("sessions", s.id.toStdString()).value()["location_id"], "loc1");
  EXPECT_EQ(d.get(s.id)->locationId, QStringLiteral("loc1"));

  runSync(d.repo->deleteSession(s.id));
  EXPECT_FALSE(d.get(s.id));
  ASSERT_TRUE(waitUntil([&] { return !server.record("sessions", s.id.toStdString()); }));
}

}  // namespace
}  // namespace pm::test
