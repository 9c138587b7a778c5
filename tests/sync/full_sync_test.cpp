// The full sync against the development server: each box replaced by the user's server records, with
// what this device has not sent yet kept and sent again.
#include "sync/full_sync.h"
#include "core/services/sync_outbox.h"
#include "features/home/data/category_settings_repository.h"
#include "features/planning/data/topic_repository.h"
#include "sync_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

namespace pm::test {
namespace {

using namespace std::chrono_literals;
using devserver::DevServer;

devserver::Json rec(const std::string& text) { return devserver::Json::parse(text); }

class FullSyncTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    user = addUser("ann@example.com", "Ann");
    pb = signIn("ann@example.com");
  }
  void TearDown() override {
    settle();
    BackendTest::TearDown();
  }
  // Lets the pushes the sync started run through their retries.
  void settle() { drainBackgroundWrites(time); }
  devserver::Json owned(devserver::Json r) {
    r["user"] = user;
    return r;
  }
  std::optional<QString> syncAll() { return runSync(FullSyncService(pb, device.store).syncAll()); }
  std::set<std::string> serverIds(const std::string& collection) {
    std::set<std::string> out;
    for (const auto& r : server.records(collection)) out.insert(r["id"].get<std::string>());
    return out;
  }
  template <typename T>
  std::set<QString> localIds(const char* box) {
    std::set<QString> out;
    for (const auto& key : device.box<T>(box)->keys()) out.insert(key.toString());
    return out;
  }

  VirtualTime time;
  LogCapture logs;
  std::string user;
  SyncDevice device;
};

Topic topic(const char* id, const char* name) {
  Topic t;
  t.id = QString::fromLatin1(id);
  t.name = QString::fromLatin1(name);
  return t;
}

TEST_F(FullSyncTest, BoxesTakeTheServersRecordsAndKeepWhatWasNotSentYet) {
  server.putRecord(
      "topics",
      owned(rec(R"({"id":"topicfromserver","name":"Chemistry","color_value":1,"is_active":true})")));
  server.putRecord(
      "sessions",
      owned(rec(R"({"id":"goodsession0001","duration":600,"started_at":"2026-01-01 09:00:00Z"})")));
  server.putRecord("sessions",
                   owned(rec(R"({"id":"badsession00001","duration":600,"lat":"north","lon":4.3})")));
  // Another user's records never come down.
  const std::string bob = server.createUser("bob@example.com", "secret-pass-1")["id"].get<std::string>();
  auto bobs = rec(R"({"id":"bobstopic000001","name":"Bob's","color_value":1,"is_active":true})");
  bobs["user"] = bob;
  server.putRecord("topics", bobs);

  // Local: a topic another device deleted on the server, one whose push failed, an unsynced session,
  // and nights: one that reached the server (now gone there) and one that did not.
  device.box<Topic>("topics")->put(QStringLiteral("deletedonserver"), topic("deletedonserver", "Old"));
  DevServer::Fault refuse;
  refuse.status = 503;
  server.setFault("POST", "/api/collections/topics/records", refuse);
  TopicRepository topics(pb, device.store);
  const Topic unsent = runSync(topics.add(QStringLiteral("Unsent"), 0xFF2196F3));
  settle();
  server.clearFaults();
  Session local;
  local.id = QStringLiteral("localsession001");
  local.durationSeconds = 300;
  local.completedAt = time.clock().now();
  device.box<Session>("sessions")->put(local.id, local);
  SleepRecord sent;
  sent.id = QStringLiteral("sentnight000001");
  sent.syncedToServer = true;
  sent.bedtime = time.clock().now().addSecs(-8 * 3600);
  sent.wakeTime = time.clock().now();
  SleepRecord unsentNight = sent;
  unsentNight.id = QStringLiteral("unsentnight0001");
  unsentNight.syncedToServer = false;
  device.box<SleepRecord>("sleep_records")->putAll({{sent.id, sent}, {unsentNight.id, unsentNight}});

  EXPECT_EQ(syncAll(), std::nullopt);
  EXPECT_EQ(localIds<Topic>("topics"), (std::set<QString>{QStringLiteral("topicfromserver"), unsent.id}));
  EXPECT_EQ(localIds<Session>("sessions"),
            (std::set<QString>{QStringLiteral("goodsession0001"), QStringLiteral("localsession001")}));
  EXPECT_TRUE(logs.contains("[fullsync] skip malformed sessions/badsession00001: "));
  EXPECT_EQ(localIds<SleepRecord>("sleep_records"), std::set<QString>{unsentNight.id});
  // The unsent topic went up again and is no longer pending.
  settle();
  EXPECT_TRUE(serverIds("topics").count(unsent.id.toStdString()));
  EXPECT_FALSE(SyncOutbox(device.store).pending(QStringLiteral("topics"), unsent.id));
}

// Pages of a long list are decoded and built off the event loop; the box still takes every page, and
// its writes, listeners and logs stay on the loop.
TEST_F(FullSyncTest, ALongListArrivesWholeWithItsBoxWrittenOnTheLoop) {
  constexpr int kSessions = 2100;  // three pages
  for (int i = 0; i < kSessions; ++i) {
    auto r = owned(rec(R"({"duration":60,"started_at":"2026-01-01 09:00:00Z"})"));
    r["id"] = QStringLiteral("longlist%1").arg(i, 7, 10, QLatin1Char('0')).toStdString();
    if (i == 2050) r["lat"] = "north";     // malformed, on the last page
    if (i == 1500) r.erase("started_at");  // built against the sync's instant
    server.putRecord("sessions", r);
  }
  QThread* const loop = QThread::currentThread();
  int offLoop = 0;
  const store::BoxSubscription listening =
      device.box<Session>("sessions")->listen([&](const store::BoxEvent&) {
        if (QThread::currentThread() != loop) ++offLoop;
      });
  const QDateTime syncedAt = time.clock().now();

  EXPECT_EQ(syncAll(), std::nullopt);
  const auto sessions = device.box<Session>("sessions");
  EXPECT_EQ(sessions->length(), kSessions - 1);
  EXPECT_FALSE(sessions->containsKey(QStringLiteral("longlist0002050")));
  EXPECT_TRUE(logs.contains("[fullsync] skip malformed sessions/longlist0002050: "));
  EXPECT_EQ(sessions->get(QStringLiteral("longlist0001500"))->completedAt, syncedAt);
  EXPECT_EQ(sessions->get(QStringLiteral("longlist0002099"))->durationSeconds, 60);
  EXPECT_EQ(offLoop, 0);
}

TEST_F(FullSyncTest, APendingDeleteKeepsTheServersCopyOutUntilItIsSent) {
  server.putRecord("topics",
                   owned(rec(R"({"id":"goingaway000001","name":"Gone","color_value":1,"is_active":true})")));
  DevServer::Fault refuse;
  refuse.status = 503;
  server.setFault("DELETE", "/api/collections/topics/records/*", refuse);
  pushDelete(pb, QStringLiteral("topics"), QStringLiteral("goingaway000001"), device.store);
  settle();
  server.clearFaults();
  EXPECT_EQ(syncAll(), std::nullopt);
  EXPECT_TRUE(localIds<Topic>("topics").empty());
  settle();
  EXPECT_TRUE(serverIds("topics").empty());
}

TEST_F(FullSyncTest, FailedPullsEachGiveALineAndLeaveTheirBoxes) {
  device.box<Topic>("topics")->put(QStringLiteral("keptlocaltopic1"), topic("keptlocaltopic1", "Kept"));
  DevServer::Fault fault;
  fault.status = 500;
  fault.body = rec(R"({"status":500,"message":"database is locked","data":{}})");
  server.setFault("GET", "/api/collections/topics/records", fault);
  const auto summary = syncAll();
  EXPECT_EQ(summary, QStringLiteral("topics: HTTP 500: database is locked"));
  EXPECT_TRUE(logs.contains("[fullsync] topics error: "));
  EXPECT_EQ(localIds<Topic>("topics"), std::set<QString>{QStringLiteral("keptlocaltopic1")});

  // Unreachable: all nine pulls fail, the settings pull among them, and nothing changes.
  server.clearFaults();
  const QString address = QString::fromStdString(server.baseUrl());
  const QString token = QString::fromStdString(server.issueToken(user));
  pb.reset();
  stopServer();
  auto offline = std::make_shared<PocketBase>(address);
  offline->authStore().save(token, Json::parse(R"({"id":")" + user + R"("})"));
  const auto offlineSummary = runSync(FullSyncService(offline, device.store).syncAll());
  ASSERT_TRUE(offlineSummary);
  const QStringList lines = offlineSummary->split(QLatin1Char('\n'));
  QStringList names;
  for (const QString& line : lines) names << line.section(QStringLiteral(": "), 0, 0);
  names.sort();
  EXPECT_EQ(names, (QStringList{"app_categorization", "app_usage", "exam_blocks", "planned_hours",
                                "saved_locations", "sessions", "sleep_records", "topics", "user_settings"}));
  EXPECT_EQ(localIds<Topic>("topics"), std::set<QString>{QStringLiteral("keptlocaltopic1")});
  EXPECT_EQ(runSync(FullSyncService(std::make_shared<PocketBase>(address), device.store).syncAll()),
            QStringLiteral("Not signed in."));
}

TEST_F(FullSyncTest, CategorisationIsPushedWhenTheServerHasNoneElseReplaced) {
  AppCategory mine;
  mine.id = QStringLiteral("localcategory01");
  mine.name = QStringLiteral("Mine");
  AppCategoryRule rule;
  rule.id = QStringLiteral("localrule000001");
  rule.categoryId = mine.id;
  rule.pattern = QStringLiteral("editor");
  device.box<AppCategory>("app_categories")->put(mine.id, mine);
  device.box<AppCategoryRule>("app_category_rules")->put(rule.id, rule);

  EXPECT_EQ(syncAll(), std::nullopt);
  settle();
  EXPECT_EQ(serverIds("app_categories"), std::set<std::string>{"localcategory01"});
  EXPECT_EQ(serverIds("app_category_rules"), std::set<std::string>{"localrule000001"});
  EXPECT_EQ(localIds<AppCategory>("app_categories").size(), 1u);

  // Another device replaced them with one category and no rules.
  server.removeRecord("app_categories", "localcategory01");
  server.removeRecord("app_category_rules", "localrule000001");
  server.putRecord("app_categories",
                   owned(rec(R"({"id":"servercategory1","name":"Work","color_value":1,"sort_order":0})")));
  EXPECT_EQ(syncAll(), std::nullopt);
  EXPECT_EQ(localIds<AppCategory>("app_categories"), std::set<QString>{QStringLiteral("servercategory1")});
  EXPECT_TRUE(localIds<AppCategoryRule>("app_category_rules").empty());
}

// Another person signing in on the same computer: the categories go up for them under ids of their own,
// with the rules and the settings' selections following.
TEST_F(FullSyncTest, AnotherAccountsCategoriesGoUpUnderNewIds) {
  AppCategory mine;
  mine.id = QStringLiteral("localcategory01");
  mine.name = QStringLiteral("Mine");
  AppSubcategory sub;
  sub.id = QStringLiteral("localsubcateg01");
  sub.categoryId = mine.id;
  sub.name = QStringLiteral("Docs");
  AppCategoryRule rule;
  rule.id = QStringLiteral("localrule000001");
  rule.categoryId = mine.id;
  rule.subcategory = sub.id;
  rule.pattern = QStringLiteral("editor");
  device.box<AppCategory>("app_categories")->put(mine.id, mine);
  device.box<AppSubcategory>("app_subcategories")->put(sub.id, sub);
  device.box<AppCategoryRule>("app_category_rules")->put(rule.id, rule);
  CategorySettings counted;
  counted.screenTimeCountedKeys = {QStringLiteral("cat:localcategory01"), QStringLiteral("cat:__uncat__")};
  counted.focusCountedKeys = {QStringLiteral("sub:localsubcateg01")};
  device.box<CategorySettings>("category_settings")->put(QStringLiteral("settings"), counted);
  EXPECT_EQ(syncAll(), std::nullopt);
  settle();

  const std::string bob = addUser("bob@example.com", "Bob");
  auto bobPb = signIn("bob@example.com");
  EXPECT_EQ(runSync(FullSyncService(bobPb, device.store).syncAll()), std::nullopt);
  settle();
  // Ann keeps hers; Bob's went up under the ids the device now holds.
  std::set<std::string> bobs;
  for (const auto& r : server.records("app_categories"))
    if (r["user"] == bob) bobs.insert(r["id"].get<std::string>());
  ASSERT_EQ(bobs.size(), 1u);
  EXPECT_EQ(server.records("app_categories").size(), 2u);
  EXPECT_EQ(server.records("app_subcategories").size(), 2u);
  EXPECT_EQ(server.records("app_category_rules").size(), 2u);
  const QString id = QString::fromStdString(*bobs.begin());
  EXPECT_EQ(localIds<AppCategory>("app_categories"), std::set<QString>{id});
  const auto subs = device.box<AppSubcategory>("app_subcategories")->values();
  const auto rules = device.box<AppCategoryRule>("app_category_rules")->values();
  ASSERT_EQ(subs.size(), 1u);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(subs[0].categoryId, id);
  EXPECT_EQ(rules[0].categoryId, id);
  EXPECT_EQ(rules[0].subcategory, subs[0].id);
  EXPECT_NE(rules[0].id, rule.id);
  const auto settings = device.box<CategorySettings>("category_settings")->get(QStringLiteral("settings"));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->screenTimeCountedKeys, (QStringList{QStringLiteral("cat:") + id, QStringLiteral("cat:__uncat__")}));
  EXPECT_EQ(settings->focusCountedKeys, QStringList{QStringLiteral("sub:") + subs[0].id});
  EXPECT_FALSE(logs.contains(QStringLiteral("validation_not_unique")));

  // Bob again: nothing changes ids.
  EXPECT_EQ(runSync(FullSyncService(bobPb, device.store).syncAll()), std::nullopt);
  EXPECT_EQ(localIds<AppCategory>("app_categories"), std::set<QString>{id});
}

TEST_F(FullSyncTest, UnsentSettingsGoUpBeforeTheServersRecordComesDown) {
  server.putRecord("user_settings",
                   owned(rec(R"({"id":"serversettings1","day_cutoff_hour":4,"focus_mode":"holidays"})")));
  auto settings = std::make_shared<CategorySettingsRepository>(pb, device.store);
  DevServer::Fault refuse;
  refuse.status = 503;
  server.setFault("PATCH", "/api/collections/user_settings/records/*", refuse);
  runSync(settings->update([](CategorySettings& s) { s.focusModeName = QStringLiteral("blocus"); }));
  settle();
  ASSERT_TRUE(settings->hasPendingUpload(QString::fromStdString(user)));

  // While the upload keeps failing the pull reports it; once it succeeds the local change holds.
  const auto summary = syncAll();
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->startsWith(QStringLiteral("user_settings: ")));
  EXPECT_EQ(settings->get().focusModeName, QStringLiteral("blocus"));
  server.clearFaults();
  EXPECT_EQ(syncAll(), std::nullopt);
  EXPECT_EQ(settings->get().focusModeName, QStringLiteral("blocus"));
  EXPECT_EQ(server.records("user_settings")[0]["focus_mode"], "blocus");
}

TEST_F(FullSyncTest, ASessionEditTheServerHasNotTakenIsKeptAndSentAgain) {
  auto sessions = DefaultSessionRepository::fromStore(pb, device.store);
  // The create lands but its answers are lost: the upload gives up with the session unsynced.
  DevServer::Fault lostAnswer;
  lostAnswer.status = 503;
  lostAnswer.afterHandling = true;
  server.setFault("POST", "/api/collections/sessions/records", lostAnswer);
  const Session saved = runSync(sessions->saveSession(true, 600, {}));
  settle();
  server.clearFaults();
  ASSERT_TRUE(server.record("sessions", saved.id.toStdString()));
  // The edit cannot be sent either.
  DevServer::Fault refuse;
  refuse.status = 503;
  server.setFault("PATCH", "/api/collections/sessions/records/*", refuse);
  runSync(sessions->updateSession(saved.id, 900, saved.completedAt));
  settle();
  server.clearFaults();

  sessions->syncPending();
  EXPECT_EQ(syncAll(), std::nullopt);
  settle();
  EXPECT_EQ(server.record("sessions", saved.id.toStdString()).value()["duration"], 900);
  EXPECT_EQ(device.box<Session>("sessions")->get(saved.id).value().durationSeconds, 900);
  EXPECT_FALSE(SyncOutbox(device.store).pending(QStringLiteral("sessions"), saved.id));
}

// A kill at any moment of the replacement leaves every unsynced session and night on disk: at each change
// of the two boxes during the sync, their files are copied as a killed process would leave them, and each
// copy is opened as the next start would open it.
TEST_F(FullSyncTest, AKillDuringTheReplacementLosesNoUnsyncedSessionOrNight) {
  auto sessions = DefaultSessionRepository::fromStore(pb, device.store);
  DevServer::Fault refuse;
  refuse.status = 503;
  server.setFault("POST", "/api/collections/sessions/records", refuse);
  std::set<QString> unsynced;
  for (int i = 0; i < 3; ++i) unsynced.insert(runSync(sessions->saveSession(true, 600 + i, {})).id);
  settle();
  server.clearFaults();
  SleepRecord night;
  night.id = QStringLiteral("nightunsynced01");
  night.date = QStringLiteral("2026-01-15");
  night.bedtime = QDateTime(QDate(2026, 1, 14), QTime(23, 0));
  night.wakeTime = QDateTime(QDate(2026, 1, 15), QTime(7, 0));
  device.box<SleepRecord>("sleep_records")->put(night.id, night);
  server.putRecord("sessions", owned(rec(R"({"id":"serversession01","duration":60})")));
  server.putRecord(
      "sleep_records",
      owned(rec(
          R"({"id":"servernight0001","date":"2026-01-10","bedtime":"2026-01-09T22:00:00.000Z","wake_time":"2026-01-10T06:00:00.000Z","source":"manual"})")));

  QTemporaryDir kills;
  int killed = 0;
  const auto killNow = [&] {
    const QString at = kills.path() + QStringLiteral("/%1").arg(killed++);
    QDir().mkpath(at);
    for (const QString& file : QDir(device.dir.path()).entryList({QStringLiteral("*.box*")}, QDir::Files))
      QFile::copy(device.dir.path() + QLatin1Char('/') + file, at + QLatin1Char('/') + file);
  };
  auto sessionEvents = device.box<Session>("sessions")->listen([&](const store::BoxEvent&) { killNow(); });
  auto nightEvents =
      device.box<SleepRecord>("sleep_records")->listen([&](const store::BoxEvent&) { killNow(); });
  EXPECT_EQ(syncAll(), std::nullopt);
  ASSERT_GT(killed, 0);

  for (int i = 0; i < killed; ++i) {
    SCOPED_TRACE("kill " + std::to_string(i));
    store::BoxStore restarted;
    restarted.init(kills.path() + QStringLiteral("/%1").arg(i));
    restarted.registerAdapter<Session>();
    restarted.registerAdapter<SleepRecord>();
    auto keptSessions = restarted.openBox<Session>(QStringLiteral("sessions"));
    for (const QString& id : unsynced) EXPECT_TRUE(keptSessions->containsKey(id)) << id.toStdString();
    EXPECT_TRUE(restarted.openBox<SleepRecord>(QStringLiteral("sleep_records"))->containsKey(night.id));
    restarted.closeAll();
  }
}

}  // namespace
}  // namespace pm::test
