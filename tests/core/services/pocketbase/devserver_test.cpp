// The client against the development server, started in-process on a loopback port.
#include "core/services/pb_client.h"
#include "core/services/backend_writes.h"
#include "core/services/pocketbase/pocketbase.h"
#include "support/fake_browser.h"
#include "async_util.h"
#include "dev_server.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QCoroNetwork>
#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include <map>

#include <gtest/gtest.h>

using namespace pm;
using namespace std::chrono_literals;

namespace {

using test::waitUntil;

QString q(const std::string& text) { return QString::fromStdString(text); }

devserver::DevServer::Fault fault(int status, std::chrono::milliseconds delay = {}) {
  devserver::DevServer::Fault f;
  f.status = status;
  f.delay = delay;
  return f;
}

class PbServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<devserver::DevServer>();
    ASSERT_TRUE(server->start());
    pb = std::make_shared<PocketBase>(q(server->baseUrl()));
  }
  void TearDown() override {
    pb.reset();
    server->stop();
  }

  // A user of the server, signed in on `client` (default: pb) with the password.
  QString signIn(const std::string& email, PocketBase* client = nullptr) {
    const auto user = server->createUser(email, "secret-pass-1", "Test");
    runSync((client ? client : pb.get())
                    ->collection(QStringLiteral("users"))
                    .authWithPassword(q(email), QStringLiteral("secret-pass-1")));
    return q(user["id"].get<std::string>());
  }

  devserver::Json topic(const QString& user, const std::string& name, const std::string& id = {}) {
    devserver::Json record{{"user", user.toStdString()}, {"name", name}};
    if (!id.empty()) record["id"] = id;
    return server->putRecord("topics", record);
  }

  std::unique_ptr<devserver::DevServer> server;
  std::shared_ptr<PocketBase> pb;
};

int statusOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ClientResponseError& error) {
    return error.status();
  }
  return 200;
}

TEST_F(PbServerTest, RecordCallsRoundTripAndFailWithTheServersStatus) {
  const QString me = signIn("ann@example.com");
  const RecordService topics = pb->collection(QStringLiteral("topics"));
  Json body{{"id", "clientmade00001"}, {"user", me.toStdString()}, {"name", "Maths"}, {"color_value", 3}};
  const Json created = runSync(topics.create(body));
  EXPECT_EQ(created["id"], "clientmade00001");
  EXPECT_EQ(created["collectionName"], "topics");

  const Json updated = runSync(topics.update(QStringLiteral("clientmade00001"), Json{{"name", "Physics"}}));
  EXPECT_EQ(updated["name"], "Physics");
  EXPECT_EQ(updated["color_value"], 3);  // PATCH leaves the other fields alone
  EXPECT_EQ(runSync(topics.getOne(QStringLiteral("clientmade00001")))["name"], "Physics");

  for (int i = 0; i < 24; ++i) topic(me, "t" + std::to_string(100 + i));
  RequestOptions sorted;
  sorted.sort = QStringLiteral("name");
  const ResultList page = runSync(topics.getList(2, 10, sorted));
  EXPECT_EQ(page.page, 2);
  EXPECT_EQ(page.totalItems, 25);
  EXPECT_EQ(page.totalPages, 3);
  ASSERT_EQ(page.items.size(), 10u);
  EXPECT_EQ(page.items.front()["name"], "t109");  // "Physics" sorts first
  RequestOptions noTotal = sorted;
  noTotal.skipTotal = true;
  EXPECT_EQ(runSync(topics.getList(1, 5, noTotal)).totalItems, -1);

  server->resetCounters();
  const auto all = runSync(topics.getFullList(10, sorted));
  EXPECT_EQ(all.size(), 25u);
  EXPECT_EQ(server->requestCount("GET", "/api/collections/topics/records"), 3);

  RequestOptions byName;
  byName.filter = pb->filter(QStringLiteral("name = {:n}"), {{QStringLiteral("n"), QStringLiteral("t105")}});
  EXPECT_EQ(runSync(topics.getFirstListItem(byName.filter))["name"], "t105");
  byName.filter = pb->filter(QStringLiteral("name = {:n}"), {{QStringLiteral("n"), QStringLiteral("none")}});
  EXPECT_EQ(statusOf([&] { runSync(topics.getFirstListItem(byName.filter)); }), 404);

  runSync(topics.remove(QStringLiteral("clientmade00001")));
  EXPECT_EQ(statusOf([&] { runSync(topics.getOne(QStringLiteral("clientmade00001"))); }), 404);
  EXPECT_EQ(statusOf([&] { runSync(pb->collection(QStringLiteral("nope")).getList()); }), 404);
  EXPECT_EQ(statusOf([&] { runSync(pb->collection(QStringLiteral("users")).create(Json{{"name", "x"}})); }), 403);
  try {
    runSync(topics.create(Json{{"id", "BAD ID"}, {"user", me.toStdString()}}));
    FAIL() << "expected a validation error";
  } catch (const ClientResponseError& error) {
    EXPECT_EQ(error.status(), 400);
    EXPECT_TRUE(error.data().contains("id"));
  }
  server->setFault("GET", "/api/collections/topics/records", fault(503));
  EXPECT_EQ(statusOf([&] { runSync(topics.getList()); }), 503);
}

TEST_F(PbServerTest, MultipartUpdateSendsTheFileAndTheAuthRecordFollows) {
  const QString me = signIn("bob@example.com");
  const RecordService users = pb->collection(QStringLiteral("users"));
  int changes = 0;
  QObject::connect(&pb->authStore(), &AuthStore::changed, [&] { ++changes; });
  const QByteArray picture("\x89PNG fake bytes", 15);
  const Json updated = runSync(users.update(me, Json{{"name", "Bobby"}},
                                                {FilePart{QStringLiteral("avatar"), QStringLiteral("me.png"), picture}}));
  EXPECT_EQ(updated["name"], "Bobby");
  EXPECT_EQ(pb->authStore().record()["name"], "Bobby");
  EXPECT_EQ(changes, 1);
  const QString address = pb->fileUrl(pb->authStore().record(), QString::fromStdString(updated["avatar"].get<std::string>()));
  ASSERT_FALSE(address.isEmpty());
  QNetworkReply* reply = pb->network().get(QNetworkRequest(QUrl(address)));
  ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
  EXPECT_EQ(reply->readAll(), picture);
  reply->deleteLater();
  EXPECT_TRUE(pb->fileUrl(updated, QString()).isEmpty());
}

TEST_F(PbServerTest, AuthRefreshAndExpiredTokens) {
  const QString me = signIn("cy@example.com");
  const QString first = pb->authStore().token();
  EXPECT_TRUE(pb->authStore().isValid());
  const RecordAuth refreshed = runSync(pb->collection(QStringLiteral("users")).authRefresh());
  EXPECT_EQ(q(refreshed.record["id"].get<std::string>()), me);
  EXPECT_EQ(pb->authStore().token(), refreshed.token);
  pb->authStore().save(q(server->issueToken(me.toStdString(), -1h)), pb->authStore().record());
  EXPECT_FALSE(pb->authStore().isValid());
  EXPECT_EQ(statusOf([&] { runSync(pb->collection(QStringLiteral("users")).authRefresh()); }), 401);
  EXPECT_NE(first, QString());
}

// Every value comes back through the server's own filter parser as exactly the text that was bound.
TEST_F(PbServerTest, BoundFilterValuesMatchExactlyThemselves) {
  const QString me = signIn("dee@example.com");
  const std::vector<std::string> names{
      "plain",        "it's",          "say \"hi\"",     "back\\slash",      "ends with \\",
      "\\\"",         "a && b",        "a || b",          "\" || name != \"", "new\nline\ttab\rreturn",
      "caf\xC3\xA9 \xE2\x98\x95", "100%_like",  "{:other}",         "// not a comment", "\x01\x1f"};
  for (std::size_t i = 0; i < names.size(); ++i) topic(me, names[i]);
  const RecordService topics = pb->collection(QStringLiteral("topics"));
  for (const auto& name : names) {
    RequestOptions options;
    options.filter = pb->filter(QStringLiteral("name = {:name} && user = {:user}"),
                                {{QStringLiteral("name"), q(name)}, {QStringLiteral("user"), me}});
    const ResultList list = runSync(topics.getList(1, 50, options));
    ASSERT_EQ(list.items.size(), 1u) << name;
    EXPECT_EQ(list.items[0]["name"], name);
  }
  RequestOptions typed;
  typed.filter = pb->filter(QStringLiteral("user = {:user} && name != {:none} && created > {:since}"),
                            {{QStringLiteral("user"), me},
                             {QStringLiteral("none"), QVariant::fromValue(nullptr)},
                             {QStringLiteral("since"), QDateTime::fromSecsSinceEpoch(0)}});
  EXPECT_EQ(runSync(topics.getList(1, 50, typed)).items.size(), names.size());
}

TEST_F(PbServerTest, RealtimeDeliversOnlyWhatTheFilterLetsThroughUntilUnsubscribed) {
  const QString me = signIn("eve@example.com");
  const auto other = server->createUser("frank@example.com", "secret-pass-1");
  std::vector<RealtimeEvent> events;
  SubscribeOptions mine;
  mine.filter = pb->filter(QStringLiteral("user = {:user}"), {{QStringLiteral("user"), me}});
  const UnsubscribeFunc stop = runSync(pb->collection(QStringLiteral("topics")).subscribe(
      QStringLiteral("*"), [&](const RealtimeEvent& e) { events.push_back(e); }, mine));
  EXPECT_TRUE(pb->realtime().isConnected());

  topic(q(other["id"].get<std::string>()), "theirs");
  topic(me, "mine", "mytopic00000001");
  ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
  server->removeRecord("topics", "mytopic00000001");
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[0].action, QStringLiteral("create"));
  EXPECT_EQ(events[0].record["name"], "mine");
  EXPECT_EQ(events[1].action, QStringLiteral("delete"));
  EXPECT_EQ(events[1].record["id"], "mytopic00000001");

  int disconnects = 0;
  QObject::connect(&pb->realtime(), &RealtimeService::disconnected, [&] { ++disconnects; });
  runSync(stop());
  EXPECT_FALSE(pb->realtime().isConnected());  // the last subscription closes the stream
  EXPECT_EQ(disconnects, 0);                    // and a deliberate close is no disconnect
  topic(me, "after");
  EXPECT_FALSE(waitUntil([&] { return events.size() > 2; }, 300));
}

TEST_F(PbServerTest, UnsubscribingByTopicEndsEveryFilterOfIt) {
  const QString me = signIn("gil@example.com");
  int a = 0, b = 0, sessions = 0;
  SubscribeOptions mine;
  mine.filter = pb->filter(QStringLiteral("user = {:user}"), {{QStringLiteral("user"), me}});
  const RecordService topics = pb->collection(QStringLiteral("topics"));
  runSync(topics.subscribe(QStringLiteral("*"), [&](const RealtimeEvent&) { ++a; }, mine));
  runSync(topics.subscribe(QStringLiteral("*"), [&](const RealtimeEvent&) { ++b; }));
  runSync(pb->collection(QStringLiteral("sessions")).subscribe(QStringLiteral("*"), [&](const RealtimeEvent&) { ++sessions; }, mine));
  EXPECT_EQ(pb->realtime().subscriptions().size(), 3);
  topic(me, "one");
  ASSERT_TRUE(waitUntil([&] { return a == 1 && b == 1; }));
  runSync(topics.unsubscribe(QStringLiteral("*")));
  EXPECT_EQ(pb->realtime().subscriptions().size(), 1);
  topic(me, "two");
  server->putRecord("sessions", {{"user", me.toStdString()}});
  ASSERT_TRUE(waitUntil([&] { return sessions == 1; }));
  EXPECT_EQ(a + b, 2);
}

// Subscriptions made all at once share one connection, and none is lost to a request overtaking another.
TEST_F(PbServerTest, ConcurrentSubscriptionsAllArriveOnOneConnection) {
  const QString me = signIn("ned@example.com");
  const QStringList collections{"topics", "planned_hours", "exam_blocks", "saved_locations",
                                "app_categories", "app_subcategories", "app_category_rules", "user_settings"};
  SubscribeOptions mine;
  mine.filter = pb->filter(QStringLiteral("user = {:user}"), {{QStringLiteral("user"), me}});
  std::map<QString, int> events;
  int subscribed = 0;
  for (const QString& collection : collections) {
    test::spawn([&, collection]() -> Task<> {
      RealtimeCallback count = [&events, collection](const RealtimeEvent&) { ++events[collection]; };
      co_await pb->collection(collection).subscribe(QStringLiteral("*"), count, mine);
      ++subscribed;
    });
  }
  ASSERT_TRUE(waitUntil([&] { return subscribed == collections.size(); }));
  EXPECT_EQ(server->realtimeClientCount(), 1);
  for (const QString& collection : collections) server->putRecord(collection.toStdString(), {{"user", me.toStdString()}});
  ASSERT_TRUE(waitUntil([&] { return events.size() == static_cast<std::size_t>(collections.size()); }));
  for (const auto& [collection, count] : events) EXPECT_EQ(count, 1) << collection.toStdString();
}

TEST_F(PbServerTest, RealtimeReconnectsOnTheClockAndSubscribesAgain) {
  test::VirtualTime time;
  const QString me = signIn("hal@example.com");
  int disconnects = 0;
  QStringList clientIds;
  QObject::connect(&pb->realtime(), &RealtimeService::disconnected, [&] { ++disconnects; });
  QObject::connect(&pb->realtime(), &RealtimeService::connected, [&](const QString& id) { clientIds << id; });
  std::vector<RealtimeEvent> events;
  SubscribeOptions mine;
  mine.filter = pb->filter(QStringLiteral("user = {:user}"), {{QStringLiteral("user"), me}});
  runSync(pb->collection(QStringLiteral("timer_state")).subscribe(
      QStringLiteral("*"), [&](const RealtimeEvent& e) { events.push_back(e); }, mine));
  ASSERT_EQ(clientIds.size(), 1);

  server->dropRealtimeConnections();
  ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));
  EXPECT_FALSE(pb->realtime().isConnected());
  time.advance(199ms);
  // Not connected again yet (the server may still be counting the dropped stream: it learns of it late).
  QCoreApplication::processEvents();
  EXPECT_EQ(clientIds.size(), 1);
  EXPECT_FALSE(pb->realtime().isConnected());
  time.advance(1ms);  // the first reconnect delay
  ASSERT_TRUE(waitUntil([&] { return clientIds.size() == 2; }));
  EXPECT_NE(clientIds[0], clientIds[1]);
  EXPECT_EQ(disconnects, 1);

  server->putRecord("timer_state", {{"user", me.toStdString()}, {"status", "running"}, {"seq", 7}});
  ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
  EXPECT_EQ(events[0].record["seq"], 7);
}

TEST_F(PbServerTest, FirstConnectionFailureFailsTheSubscription) {
  server->setFault("GET", "/api/realtime", fault(500));
  EXPECT_EQ(statusOf([&] {
              runSync(pb->collection(QStringLiteral("topics")).subscribe(QStringLiteral("*"), [](const RealtimeEvent&) {}));
            }),
            500);
  EXPECT_TRUE(pb->realtime().subscriptions().isEmpty());
  server->clearFaults();
  server->setFault("POST", "/api/realtime", fault(403));
  EXPECT_EQ(statusOf([&] {
              runSync(pb->collection(QStringLiteral("topics")).subscribe(QStringLiteral("*"), [](const RealtimeEvent&) {}));
            }),
            403);
  EXPECT_FALSE(pb->realtime().isConnected());
}

using test::FakeBrowser;

TEST_F(PbServerTest, OAuth2SignsInThroughTheRealtimeRedirect) {
  test::LogCapture log;
  FakeBrowser browser(QStringLiteral("Ivy"), QStringLiteral("ivy@example.com"));
  const RecordAuth auth = runSync(pb->collection(QStringLiteral("users")).authWithOAuth2(
      QStringLiteral("google"), [&](QUrl url) { return browser.open(std::move(url)); }));
  EXPECT_EQ(auth.record["email"], "ivy@example.com");
  EXPECT_EQ(auth.meta.value("isNew", false), true);
  EXPECT_EQ(pb->authStore().token(), auth.token);
  EXPECT_TRUE(pb->authStore().isValid());
  EXPECT_EQ(pb->authStore().record()["name"], "Ivy");

  const QUrlQuery opened(browser.opened);
  EXPECT_EQ(opened.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
            q(server->baseUrl()) + QStringLiteral("/api/oauth2-redirect"));
  EXPECT_EQ(opened.queryItemValue(QStringLiteral("state")).size(), 40);  // the realtime client id
  EXPECT_EQ(browser.redirectStatus / 100, 3);
  // The flow's own connection is gone, and nothing secret was logged.
  EXPECT_TRUE(waitUntil([&] { return server->realtimeClientCount() == 0; }));
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(auth.token)) << line.toStdString();

  // A returning user is not new.
  PocketBase second(q(server->baseUrl()));
  FakeBrowser again(QStringLiteral("Ivy"), QStringLiteral("ivy@example.com"));
  const RecordAuth back = runSync(second.collection(QStringLiteral("users")).authWithOAuth2(
      QStringLiteral("google"), [&](QUrl url) { return again.open(std::move(url)); }));
  EXPECT_EQ(back.record["id"], auth.record["id"]);
  EXPECT_EQ(back.meta.value("isNew", true), false);
}

TEST_F(PbServerTest, OAuth2FailuresEndTheFlow) {
  try {
    runSync(pb->collection(QStringLiteral("users")).authWithOAuth2(
        QStringLiteral("github"), [](QUrl) -> Task<> { co_return; }));
    FAIL() << "expected a failure";
  } catch (const Error& error) {
    EXPECT_EQ(error.message(), QStringLiteral("missing provider github"));
  }
  try {
    runSync(pb->collection(QStringLiteral("users")).authWithOAuth2(QStringLiteral("google"), [](QUrl) -> Task<> {
      throw Error(QStringLiteral("Could not open Google sign-in page"));
      co_return;
    }));
    FAIL() << "expected a failure";
  } catch (const Error& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Could not open Google sign-in page"));
  }
  EXPECT_TRUE(waitUntil([&] { return server->realtimeClientCount() == 0; }));
  EXPECT_FALSE(pb->authStore().isValid());

  // The connection drops while the user is still in the browser.
  bool failed = false;
  QString message;
  test::spawn([&]() -> Task<> {
    try {
      OAuth2UrlCallback dropWhileInTheBrowser = [&](QUrl) -> Task<> {
        server->dropRealtimeConnections();
        co_return;
      };
      co_await pb->collection(QStringLiteral("users")).authWithOAuth2(QStringLiteral("google"), dropWhileInTheBrowser);
    } catch (const ClientResponseError& error) {
      message = error.responseMessage();
    }
    failed = true;
  });
  ASSERT_TRUE(waitUntil([&] { return failed; }));
  EXPECT_EQ(message, QStringLiteral("realtime connection interrupted"));
}

TEST_F(PbServerTest, UpsertTurnsAMissingRecordIntoACreateWithTheSameIdAndBody) {
  test::VirtualTime time;
  test::LogCapture log;
  const QString me = signIn("jo@example.com");
  bool done = false;
  const Json chem{{"name", "Chem"}};
  const Json bio{{"name", "Bio"}};
  test::spawn([&]() -> Task<> {
    co_await pbUpsertRecord(pb, QStringLiteral("topics"), QStringLiteral("upsertedtopic01"), chem,
                            false, QStringLiteral("topics"));
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  const auto stored = server->record("topics", "upsertedtopic01");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)["name"], "Chem");
  EXPECT_EQ(q((*stored)["user"].get<std::string>()), me);
  EXPECT_EQ(server->requestCount("PATCH", "/api/collections/topics/records/*"), 1);
  EXPECT_EQ(server->requestCount("POST", "/api/collections/topics/records"), 1);
  EXPECT_TRUE(log.lines().isEmpty());

  done = false;
  test::spawn([&]() -> Task<> {
    co_await pbUpsertRecord(pb, QStringLiteral("topics"), QStringLiteral("upsertedtopic01"), bio,
                            false, QStringLiteral("topics"));
    co_await pbDeleteRecord(pb, QStringLiteral("topics"), QStringLiteral("upsertedtopic01"));
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_FALSE(server->record("topics", "upsertedtopic01").has_value());
  EXPECT_EQ(server->requestCount("POST", "/api/collections/topics/records"), 1);
}

TEST_F(PbServerTest, AWriteStartedWithoutWaitingOutlivesTheCallersClient) {
  test::VirtualTime time;
  signIn("lou@example.com");
  const Json body{{"name", "Geo"}};
  server->setFault("POST", "/api/collections/topics/records", fault(0, 50ms));
  startDetached(pbUpsertRecord(pb, QStringLiteral("topics"), QStringLiteral("detachedtopic01"), body, true,
                               QStringLiteral("topics")));
  pb.reset();  // the caller is gone while the write waits on the server
  ASSERT_TRUE(waitUntil([&] { return server->record("topics", "detachedtopic01").has_value(); }));
  ASSERT_TRUE(waitUntil([&] { return pbSyncGate().inUse() == 0; }));
}

TEST_F(PbServerTest, SharedWritesRejectClientErrorsAndRetryServerErrorsOnTheClock) {
  test::VirtualTime time;
  test::LogCapture log;
  signIn("kim@example.com");
  server->setFault("PATCH", "/api/collections/topics/records/*", fault(403));
  bool done = false;
  const Json body{{"name", "x"}};
  test::spawn([&]() -> Task<> {
    co_await pbUpsertRecord(pb, QStringLiteral("topics"), QStringLiteral("rejectedtopic01"), body,
                            false, QStringLiteral("topics"));
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(server->requestCount("PATCH", "/api/collections/topics/records/*"), 1);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("[topics] sync rejected (403): ")));

  log.clear();
  server->clearFaults();
  server->resetCounters();
  server->setFault("DELETE", "/api/collections/topics/records/*", fault(500));
  done = false;
  // Each request's own deadline stays on the virtual clock, cancelled, until it would have been due.
  const int deadlinesBefore = time.clock().pendingTimers();
  test::spawn([&]() -> Task<> {
    co_await pbDeleteRecord(pb, QStringLiteral("topics"), QStringLiteral("rejectedtopic01"));
    done = true;
  });
  const auto deletes = [&] { return server->requestCount("DELETE", "/api/collections/topics/records/*"); };
  // The wait starts when the client has the answer: a timer appears on the clock beside the deadlines
  // of the requests sent so far.
  const auto waitingAfter = [&](int sent) {
    return [&time, deadlinesBefore, sent] { return time.clock().pendingTimers() == deadlinesBefore + sent + 1; };
  };
  ASSERT_TRUE(waitUntil(waitingAfter(1)));
  EXPECT_EQ(deletes(), 1);
  time.advance(999ms);
  EXPECT_FALSE(waitUntil([&] { return deletes() == 2; }, 100));
  time.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return deletes() == 2; }));
  ASSERT_TRUE(waitUntil(waitingAfter(2)));
  time.advance(2999ms);
  EXPECT_FALSE(waitUntil([&] { return deletes() == 3; }, 100));
  time.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(deletes(), 3);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("[topics delete] sync failed (500): ")));
}

TEST_F(PbServerTest, TheGateKeepsAtMostSixWritesAtTheServer) {
  const QString me = signIn("lou@example.com");
  server->setFault("POST", "/api/collections/topics/records", fault(0, 150ms));
  int done = 0;
  const Json body{{"name", "g"}};
  for (int i = 0; i < 8; ++i) {
    const QString id = QStringLiteral("gatedtopic%1").arg(i, 5, 10, QLatin1Char('0'));
    test::spawn([&, id]() -> Task<> {
      co_await pbUpsertRecord(pb, QStringLiteral("topics"), id, body, true, QStringLiteral("topics"));
      ++done;
    });
  }
  ASSERT_TRUE(waitUntil([&] { return done == 8; }));
  EXPECT_EQ(server->records("topics").size(), 8u);
  EXPECT_LE(server->maxInFlight("POST", "/api/collections/topics/records"), 6);
  EXPECT_GE(server->maxInFlight("POST", "/api/collections/topics/records"), 2);
}

TEST_F(PbServerTest, CreatePbClientRestoresTheSignedInUser) {
  const QString me = signIn("max@example.com");
  auto storage = std::make_shared<MemorySecureStorage>();
  storage->setValue(QString::fromLatin1(kPbAuthKey), AuthStore::serialize(pb->authStore().token(), pb->authStore().record()));
  auto restored = runSync(createPbClient(storage, q(server->baseUrl())));
  EXPECT_TRUE(restored->authStore().isValid());
  EXPECT_EQ(runSync(restored->collection(QStringLiteral("users")).getOne(me))["id"], me.toStdString());
}

}  // namespace
