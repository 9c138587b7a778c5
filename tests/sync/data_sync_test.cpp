#include "core/services/pocketbase/pocketbase.h"
#include "core/services/sync_outbox.h"
#include "dev_server.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/domain/app_category.h"
#include "features/timer/data/default_session_repository.h"
#include "features/timer/data/saved_location_repository.h"
#include "support/backend_test.h"
#include "support/raw_server.h"
#include "support/test_env.h"
#include "support/test_token.h"
#include "sync/data_sync_service.h"
#include "sync/session_sync_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

using devserver::DevServer;
using Record = devserver::Json;

// One device of a user: its own store, client, repositories and mirrors, each mirror counting the
// changes it reports.
struct Device {
  explicit Device(std::shared_ptr<PocketBase> client) : pb(std::move(client)) {
    store.init(dir.path());
    store.registerAdapter<Session>();
    store.registerAdapter<Topic>();
    store.registerAdapter<PlannedHours>();
    store.registerAdapter<CategorySettings>();
    store.registerAdapter<AppCategory>();
    store.registerAdapter<RuleMatchType>();
    store.registerAdapter<AppCategoryRule>();
    store.registerAdapter<AppSubcategory>();
    store.registerAdapter<ExamBlock>();
    store.registerAdapter<SavedLocation>();
    runSync(DefaultSessionRepository::init(store));
    runSync(TopicRepository::init(store));
    runSync(PlanningRepository::init(store));
    runSync(ExamRepository::init(store));
    runSync(SavedLocationRepository::init(store));
    runSync(CategorySettingsRepository::init(store));
    sessionRepo = DefaultSessionRepository::fromStore(pb, store);
    topics = std::make_unique<TopicRepository>(pb, store);
    places = SavedLocationRepository::fromStore(pb, store);
    sessionSync = SessionSyncService::create(
        pb, [this] { ++sessionChanges; }, store);
    dataSync = DataSyncService::create(
        pb, [this] { ++dataChanges; }, store);
  }
  ~Device() {
    drainBackgroundWrites();
    runSync(sessionSync->stop());
    runSync(dataSync->stop());
    store.closeAll();
  }
  template <typename T>
  std::shared_ptr<store::Box<T>> box(const char* name) {
    return store.openBox<T>(QString::fromLatin1(name));
  }
  std::optional<Session> session(const QString& id) { return box<Session>("sessions")->get(id); }
  std::optional<Topic> topic(const QString& id) { return box<Topic>("topics")->get(id); }
  CategorySettings settings() { return box<CategorySettings>("category_settings")->get("settings").value(); }

  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<PocketBase> pb;
  std::shared_ptr<DefaultSessionRepository> sessionRepo;
  std::unique_ptr<TopicRepository> topics;
  std::shared_ptr<SavedLocationRepository> places;
  std::shared_ptr<SessionSyncService> sessionSync;
  std::shared_ptr<DataSyncService> dataSync;
  int sessionChanges = 0;
  int dataChanges = 0;
};

class DataSyncTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    ann = addUser("ann@example.com", "Ann");
    bob = addUser("bob@example.com", "Bob");
  }
  std::shared_ptr<PocketBase> signedInClient(const std::string& email = "ann@example.com") {
    return signIn(email);
  }
  // A record of Ann's with these fields.
  Record annRecord(const char* id, Record fields) {
    fields["id"] = id;
    fields["user"] = ann;
    return fields;
  }
  static DevServer::Fault failing(int times) {
    DevServer::Fault fault;
    fault.status = 500;
    fault.times = times;
    return fault;
  }

  VirtualTime time;
  LogCapture logs;
  std::string ann;
  std::string bob;
};

TEST_F(DataSyncTest, WhatOneDeviceWritesAppearsInTheOthersBoxes) {
  Device a(signedInClient());
  Device b(signedInClient());
  runSync(a.sessionSync->start());
  runSync(b.sessionSync->start());
  runSync(b.dataSync->start());
  ASSERT_TRUE(b.sessionSync->isStarted());
  ASSERT_TRUE(b.dataSync->isFullyStarted());

  // Created on A: a session, a topic, a place.
  SaveSessionOptions options;
  options.mode = QStringLiteral("chrono");
  const Session saved = runSync(a.sessionRepo->saveSession(true, 1500, options));
  const Topic topic = runSync(a.topics->add(QStringLiteral("Algebra"), Topic::defaultColors[1]));
  SavedLocation place;
  place.id = QStringLiteral("placeaaaaaaaaa1");
  place.name = QStringLiteral("Library");
  place.lat = 50.85;
  place.lon = 4.35;
  runSync(a.places->save(place));
  ASSERT_TRUE(waitUntil([&] {
    return b.session(saved.id) && b.topic(topic.id) &&
           b.box<SavedLocation>("saved_locations")->containsKey(place.id);
  }));
  EXPECT_EQ(b.session(saved.id)->durationSeconds, 1500);
  EXPECT_EQ(b.session(saved.id)->mode, QStringLiteral("chrono"));
  EXPECT_TRUE(b.session(saved.id)->syncedToServer);
  EXPECT_EQ(b.topic(topic.id)->name, QStringLiteral("Algebra"));
  EXPECT_EQ(b.box<SavedLocation>("saved_locations")->get(place.id)->name, QStringLiteral("Library"));
  EXPECT_EQ(b.sessionChanges, 1);
  EXPECT_EQ(b.dataChanges, 2);

  // Updated on A, once A has heard back from its first pushes (an unsent session is not updated remotely).
  drainBackgroundWrites();
  ASSERT_TRUE(a.session(saved.id)->syncedToServer);
  runSync(a.topics->rename(topic.id, QStringLiteral("Linear algebra")));
  runSync(a.sessionRepo->updateSession(saved.id, 1800, saved.completedAt));
  ASSERT_TRUE(waitUntil([&] {
    return b.topic(topic.id)->name == QStringLiteral("Linear algebra") &&
           b.session(saved.id)->durationSeconds == 1800;
  }));

  // Deleted on A.
  runSync(a.sessionRepo->deleteSession(saved.id));
  runSync(a.places->remove(place.id));
  ASSERT_TRUE(waitUntil([&] {
    return !b.session(saved.id) && !b.box<SavedLocation>("saved_locations")->containsKey(place.id);
  }));
  EXPECT_EQ(b.sessionChanges, 3);
  EXPECT_EQ(b.dataChanges, 4);
  // A's own session came back as its create, update and delete echoes. An echo that arrives while A's
  // own write of the record is still pending changes nothing; one that arrives after the answer brings
  // the same values (the create's echo brings the synced mark when it beats the create's answer). So A's
  // box changed at most twice, and how often depends only on which came first.
  EXPECT_LE(a.sessionChanges, 2);
  EXPECT_FALSE(logs.contains(QStringLiteral("sync]")));
}

TEST_F(DataSyncTest, SessionEventsFollowTheirActions) {
  Device b(signedInClient());
  runSync(b.sessionSync->start());
  Session local;
  local.id = QStringLiteral("sessionaaaaaaa1");
  local.durationSeconds = 100;
  local.completedAt = time.clock().now();
  b.box<Session>("sessions")->put(local.id, local);

  // A create for a held id is the echo of a local save: nothing changes.
  server.putRecord("sessions", annRecord("sessionaaaaaaa1", {{"duration", 999}}));
  // A delete for an id the box no longer holds.
  server.putRecord("sessions", annRecord("sessionaaaaaaa2", {{"duration", 60}}));
  ASSERT_TRUE(waitUntil([&] { return b.session(QStringLiteral("sessionaaaaaaa2")).has_value(); }));
  b.box<Session>("sessions")->remove(QStringLiteral("sessionaaaaaaa2"));
  server.removeRecord("sessions", "sessionaaaaaaa2");
  // A record whose coordinate is a text cannot be built.
  server.putRecord("sessions",
                   annRecord("sessionaaaaaaa3", {{"duration", 60}, {"lat", "north"}, {"lon", 4.3}}));
  // An update for an id the box does not hold adds it; it comes last and shows the others were handled.
  server.putRecord("sessions", annRecord("sessionaaaaaaa2", {{"duration", 70}}));
  ASSERT_TRUE(waitUntil([&] { return b.session(QStringLiteral("sessionaaaaaaa2")).has_value(); }));

  EXPECT_EQ(b.session(QStringLiteral("sessionaaaaaaa1"))->durationSeconds, 100);
  EXPECT_EQ(b.session(QStringLiteral("sessionaaaaaaa2"))->durationSeconds, 70);
  EXPECT_FALSE(b.session(QStringLiteral("sessionaaaaaaa3")));
  EXPECT_EQ(b.sessionChanges, 2);  // the first create of ...2 and its update
  EXPECT_EQ(logs.lines().filter(QStringLiteral("[sessionsync] event error: ")).size(), 1);
}

TEST_F(DataSyncTest, DataEventsOverwriteAndSettingsKeepWhatTheRecordLacks) {
  Device b(signedInClient());
  Topic local;
  local.id = QStringLiteral("topicaaaaaaaaa1");
  local.name = QStringLiteral("Local name");
  b.box<Topic>("topics")->put(local.id, local);
  CategorySettings mine;
  mine.dayCutoffHour = 5;
  mine.sleepBedtimeHour = 22;
  b.box<CategorySettings>("category_settings")->put("settings", mine);
  runSync(b.dataSync->start());

  // No own-echo rule here: a create for a held id puts the server's copy.
  server.putRecord("topics",
                   annRecord("topicaaaaaaaaa1", {{"name", "Server name"}, {"color_value", 4280391411}}));
  ASSERT_TRUE(waitUntil([&] { return b.topic(local.id)->name == QStringLiteral("Server name"); }));
  EXPECT_EQ(b.dataChanges, 1);

  const Record settings =
      server.putRecord("user_settings", annRecord("settingsaaaaaa1", {{"sleep_bedtime_hour", 21}}));
  ASSERT_TRUE(waitUntil([&] { return b.settings().sleepBedtimeHour == 21; }));
  EXPECT_EQ(b.settings().dayCutoffHour, 5);
  // A deleted settings record leaves the local settings; the topic's delete after it shows it was heard.
  server.removeRecord("user_settings", settings["id"].get<std::string>());
  server.removeRecord("topics", "topicaaaaaaaaa1");
  ASSERT_TRUE(waitUntil([&] { return !b.topic(local.id); }));
  EXPECT_EQ(b.settings().sleepBedtimeHour, 21);
  EXPECT_EQ(b.dataChanges, 3);

  // A record that cannot be built is logged with its collection and changes nothing.
  server.putRecord("planned_hours",
                   annRecord("planaaaaaaaaaa1", {{"date", "2026-03-02"}, {"period", "morning"}}));
  server.putRecord("app_categories", annRecord("catsaaaaaaaaaa1", {{"name", "Work"}, {"sort_order", 2}}));
  ASSERT_TRUE(
      waitUntil([&] { return b.box<AppCategory>("app_categories")->containsKey("catsaaaaaaaaaa1"); }));
  EXPECT_EQ(b.box<AppCategory>("app_categories")->get("catsaaaaaaaaaa1")->name, QStringLiteral("Work"));
  EXPECT_TRUE(b.box<PlannedHours>("planned_hours")->isEmpty());
  EXPECT_EQ(logs.lines()
                .filter(QStringLiteral("[datasync] planned_hours event error: \"period\" is not a number"))
                .size(),
            1);
  EXPECT_EQ(b.dataChanges, 4);
}

TEST_F(DataSyncTest, FailedSubscriptionsAreLoggedAndTriedAgainByTheNextStart) {
  Device b(signedInClient());
  // Sessions: not started after a failure; the next start subscribes.
  server.setFault("POST", "/api/realtime", failing(1));
  runSync(b.sessionSync->start());
  EXPECT_FALSE(b.sessionSync->isStarted());
  EXPECT_TRUE(logs.contains(QStringLiteral("[sessionsync] subscribe error: ")));
  runSync(b.sessionSync->start());
  ASSERT_TRUE(b.sessionSync->isStarted());

  // Data, on the connection that is up now: each subscription is its own request, and seven fail.
  server.setFault("POST", "/api/realtime", failing(7));
  runSync(b.dataSync->start());
  EXPECT_TRUE(b.dataSync->isStarted());
  EXPECT_FALSE(b.dataSync->isFullyStarted());
  ASSERT_EQ(b.dataSync->subscribed(), QStringList{QStringLiteral("user_settings")});
  for (const QString& collection : DataSyncService::collections().mid(0, 7))
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[datasync] subscribe ") + collection + QStringLiteral(" error: ")))
        << collection.toStdString();

  // The one that holds mirrors; the failed ones do not.
  server.putRecord("topics", annRecord("topicaaaaaaaaa1", {{"name", "Unheard"}}));
  server.putRecord("user_settings", annRecord("settingsaaaaaa1", {{"day_cutoff_hour", 4}}));
  ASSERT_TRUE(
      waitUntil([&] { return b.box<CategorySettings>("category_settings")->containsKey("settings"); }));
  EXPECT_EQ(b.settings().dayCutoffHour, 4);
  EXPECT_FALSE(b.topic(QStringLiteral("topicaaaaaaaaa1")));

  // The next start tries again only those that failed.
  runSync(b.dataSync->start());
  EXPECT_TRUE(b.dataSync->isFullyStarted());
  EXPECT_EQ(b.pb->realtime().subscriptions().size(), 9);
  server.putRecord("topics", annRecord("topicaaaaaaaaa2", {{"name", "Heard"}}));
  ASSERT_TRUE(waitUntil([&] { return b.topic(QStringLiteral("topicaaaaaaaaa2")).has_value(); }));

  // All eight failing (a first connection fails them together): not started.
  Device c(signedInClient());
  server.setFault("GET", "/api/realtime", failing(1));
  runSync(c.dataSync->start());
  EXPECT_FALSE(c.dataSync->isStarted());
  runSync(c.dataSync->start());
  EXPECT_TRUE(c.dataSync->isFullyStarted());
}

TEST_F(DataSyncTest, StopEndsOnlyTheServicesOwnSubscriptions) {
  Device b(signedInClient());
  runSync(b.sessionSync->start());
  runSync(b.dataSync->start());
  // Other features on the same collections, under the same filter: the same subscription on the wire.
  int heard = 0;
  RealtimeCallback onOther = [&](const RealtimeEvent&) { ++heard; };
  SubscribeOptions options;
  QVariantMap params;
  params.insert(QStringLiteral("user"), QString::fromStdString(ann));
  options.filter = b.pb->filter(QStringLiteral("user = {:user}"), params);
  UnsubscribeFunc sessionsHandle =
      runSync(b.pb->collection(QStringLiteral("sessions")).subscribe(QStringLiteral("*"), onOther, options));
  UnsubscribeFunc topicsHandle =
      runSync(b.pb->collection(QStringLiteral("topics")).subscribe(QStringLiteral("*"), onOther, options));

  runSync(b.sessionSync->stop());
  runSync(b.dataSync->stop());
  EXPECT_FALSE(b.sessionSync->isStarted());
  EXPECT_FALSE(b.dataSync->isStarted());
  EXPECT_EQ(b.pb->realtime().subscriptions().size(), 2);
  server.putRecord("sessions", annRecord("sessionaaaaaaa1", {{"duration", 60}}));
  server.putRecord("topics", annRecord("topicaaaaaaaaa1", {{"name", "Algebra"}}));
  ASSERT_TRUE(waitUntil([&] { return heard == 2; }));
  EXPECT_FALSE(b.session(QStringLiteral("sessionaaaaaaa1")));
  EXPECT_FALSE(b.topic(QStringLiteral("topicaaaaaaaaa1")));
  EXPECT_EQ(b.sessionChanges + b.dataChanges, 0);
  runSync(sessionsHandle());
  runSync(topicsHandle());
}

TEST_F(DataSyncTest, AStopWhileSubscribingLeavesNoSubscriptionBehind) {
  Device b(signedInClient());
  // Both starts wait for the first connection when the stops come (as at a sign-out right after sign-in).
  Task<> sessionsStarting = b.sessionSync->start();
  Task<> dataStarting = b.dataSync->start();
  runSync(b.sessionSync->stop());
  runSync(b.dataSync->stop());
  runSync(std::move(sessionsStarting));
  runSync(std::move(dataStarting));
  EXPECT_FALSE(b.sessionSync->isStarted());
  EXPECT_FALSE(b.dataSync->isStarted());
  EXPECT_TRUE(b.pb->realtime().subscriptions().isEmpty());

  // A later start subscribes afresh.
  runSync(b.dataSync->start());
  EXPECT_TRUE(b.dataSync->isFullyStarted());
  EXPECT_EQ(b.pb->realtime().subscriptions().size(), 8);
}

// A backend that breaks its promise and streams another user's records.
class ForeignEventTest : public ::testing::Test {
 protected:
  static QString jwt(qint64 exp) { return unsignedToken(QStringLiteral("ann"), exp); }
  void SetUp() override {
    server.on("GET", "/api/realtime", [this](const RawServer::Request&, QTcpSocket* socket) {
      stream = socket;
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
      socket->write("id:c1\nevent:PB_CONNECT\ndata:{\"clientId\":\"c1\"}\n\n");
    });
    server.on("POST", "/api/realtime", [this](const RawServer::Request& request, QTcpSocket* socket) {
      const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
      topics.clear();
      if (body.contains("subscriptions"))
        for (const auto& topic : body["subscriptions"])
          topics << QByteArray::fromStdString(topic.get<std::string>());
      RawServer::respond(socket, 204, {}, {});
    });
    pb = std::make_shared<PocketBase>(server.baseUrl());
    Json user = Json::object();
    user["id"] = "ann";
    pb->authStore().save(jwt(time.clock().nowSecs() + 3600), user);
    store.init(dir.path());
    store.registerAdapter<Session>();
    store.registerAdapter<Topic>();
    store.registerAdapter<CategorySettings>();
  }
  void TearDown() override { store.closeAll(); }
  void send(const char* collection, const char* owner, const char* id) {
    for (const QByteArray& topic : topics)
      if (topic.startsWith(QByteArray(collection) + "/"))
        stream->write("event:" + topic + "\ndata:{\"action\":\"create\",\"record\":{\"id\":\"" + id +
                      "\",\"user\":\"" + owner + "\",\"name\":\"x\",\"duration\":60}}\n\n");
  }

  VirtualTime time;
  RawServer server;
  std::shared_ptr<PocketBase> pb;
  QPointer<QTcpSocket> stream;
  QByteArrayList topics;
  QTemporaryDir dir;
  store::BoxStore store;
};

TEST_F(ForeignEventTest, AnotherUsersRecordsNeverReachTheBoxes) {
  int changes = 0;
  auto sessions = SessionSyncService::create(
      pb, [&] { ++changes; }, store);
  auto data = DataSyncService::create(
      pb, [&] { ++changes; }, store);
  runSync(sessions->start());
  runSync(data->start());
  ASSERT_TRUE(sessions->isStarted());
  ASSERT_TRUE(data->isFullyStarted());

  send("sessions", "bob", "bobsession0001");
  send("topics", "bob", "bobtopic000001");
  send("user_settings", "bob", "bobsettings001");
  send("topics", "ann", "anntopic000001");
  send("sessions", "ann", "annsession0001");
  ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
  EXPECT_EQ(store.openBox<Session>(QStringLiteral("sessions"))->keys(),
            std::vector<store::BoxKey>{"annsession0001"});
  EXPECT_EQ(store.openBox<Topic>(QStringLiteral("topics"))->keys(),
            std::vector<store::BoxKey>{"anntopic000001"});
  EXPECT_TRUE(store.openBox<CategorySettings>(QStringLiteral("category_settings"))->isEmpty());
  runSync(sessions->stop());
  runSync(data->stop());
}

// Save A, then B while A's upload is on its way: the echo of A neither replaces B in the box nor goes up
// in B's place; B reaches the server and its mark clears.
TEST_F(DataSyncTest, ALateEchoOfOlderSettingsNeitherReplacesNorUploadsOverNewerOnes) {
  using namespace std::chrono_literals;
  auto pb = signedInClient();
  Device a(pb);
  runSync(a.dataSync->start());
  auto settings = std::make_shared<CategorySettingsRepository>(pb, a.store);
  runSync(settings->update([](CategorySettings& s) { s.dayCutoffHour = 1; }));
  drainBackgroundWrites();
  ASSERT_EQ(server.records("user_settings").size(), 1u);
  DevServer::Fault slow;
  slow.delay = 300ms;
  slow.times = 1;
  server.setFault("PATCH", "/api/collections/user_settings/records/*", slow);
  server.resetCounters();
  runSync(settings->update([](CategorySettings& s) { s.dayCutoffHour = 2; }));
  ASSERT_TRUE(waitUntil(
      [&] { return server.requestCount("PATCH", "/api/collections/user_settings/records/*") == 1; }));
  runSync(settings->update([](CategorySettings& s) { s.dayCutoffHour = 3; }));
  drainBackgroundWrites();
  const auto onServer = [&] { return server.records("user_settings")[0]["day_cutoff_hour"].get<int>(); };
  EXPECT_TRUE(waitUntil([&] { return onServer() == 3 && a.settings().dayCutoffHour == 3; }))
      << "server " << onServer() << ", device " << a.settings().dayCutoffHour;
  EXPECT_FALSE(settings->hasPendingUpload(QString::fromStdString(ann)));
}

// A record with a pending write keeps it against an echo of another value; an echo of the pending value
// itself shows the server holds it, and clears the mark.
TEST_F(DataSyncTest, AnEchoNeverOverwritesAPendingWriteAndClearsAMarkTheServerHolds) {
  Device b(signedInClient());
  runSync(b.dataSync->start());
  runSync(b.sessionSync->start());
  DevServer::Fault down;
  down.status = 503;
  for (const char* method : {"POST", "PATCH"}) server.setFault(method, "/api/collections/**", down);
  const Topic topic = runSync(b.topics->add(QStringLiteral("Mine"), Topic::defaultColors[1]));
  Session session;
  session.id = QStringLiteral("sessionpending1");
  session.durationSeconds = 600;
  session.completedAt = time.clock().now();
  session.syncedToServer = true;
  b.box<Session>("sessions")->put(session.id, session);
  runSync(b.sessionRepo->updateSession(session.id, 900, session.completedAt));
  drainBackgroundWrites(time);
  SyncOutbox outbox(b.store);
  ASSERT_TRUE(outbox.pending(QStringLiteral("topics"), topic.id));
  ASSERT_TRUE(outbox.pending(QStringLiteral("sessions"), session.id));

  // Older values arrive (a late echo, another device's write); a third record's event shows they were heard.
  server.putRecord(
      "topics", annRecord(topic.id.toLatin1().constData(), {{"name", "Older"}, {"color_value", 4280391411}}));
  server.putRecord("sessions",
                   annRecord("sessionpending1", {{"duration", 300}}));  // a create, then an update
  server.putRecord("sessions", annRecord("sessionpending1", {{"duration", 300}}));
  server.putRecord("topics", annRecord("topicheard00001", {{"name", "Heard"}, {"color_value", 1}}));
  server.putRecord("sessions", annRecord("sessionheard001", {{"duration", 60}}));
  ASSERT_TRUE(waitUntil([&] {
    return b.topic(QStringLiteral("topicheard00001")) && b.session(QStringLiteral("sessionheard001"));
  }));
  EXPECT_EQ(b.topic(topic.id)->name, QStringLiteral("Mine"));
  EXPECT_EQ(b.session(session.id)->durationSeconds, 900);
  ASSERT_TRUE(outbox.pending(QStringLiteral("topics"), topic.id));

  // The server comes to hold the pending value itself.
  Record mine = annRecord(topic.id.toLatin1().constData(), {});
  const Json pendingBody = outbox.pending(QStringLiteral("topics"), topic.id)->body;
  for (const auto& [key, value] : pendingBody.items()) mine[key] = Record::parse(value.dump());
  server.putRecord("topics", mine);
  ASSERT_TRUE(waitUntil([&] { return !outbox.pending(QStringLiteral("topics"), topic.id); }));
  EXPECT_EQ(b.topic(topic.id)->name, QStringLiteral("Mine"));
  server.clearFaults();
}

}  // namespace
}  // namespace pm::test
