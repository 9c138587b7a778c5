// The client against servers that misbehave on purpose: every answer it cannot trust ends the call
// with a status-0 ClientResponseError, and the realtime stream drops and reconnects.
#include "async_util.h"
#include "core/services/pocketbase/bounded_json.h"
#include "core/services/pocketbase/calls_in_flight.h"
#include "core/services/pocketbase/pocketbase.h"
#include "support/raw_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace pm;
using namespace std::chrono_literals;
using test::RawServer;
using test::waitUntil;

namespace {

const QString kToken = QStringLiteral("secret-token-value");
// Far above any limit under test, far below what an unbounded read of an endless body would reach.
constexpr qint64 kKernelSlack = 24 * 1024 * 1024;

// The status-0 failure a call ends in; the test fails when it ends otherwise.
template <typename T>
ClientResponseError failureOf(Task<T>&& task) {
  try {
    runSync(std::move(task));
  } catch (const ClientResponseError& error) {
    EXPECT_EQ(error.status(), 0) << error.message().toStdString();
    EXPECT_FALSE(error.isAbort());
    EXPECT_FALSE(error.message().contains(kToken));
    return error;
  }
  ADD_FAILURE() << "the call succeeded";
  return ClientResponseError(-1, QStringLiteral("succeeded"));
}

QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pb = std::make_unique<PocketBase>(server.baseUrl());
    pb->authStore().save(kToken, Json{{"id", "u1"}});
  }
  void TearDown() override { pb.reset(); }

  RecordService topics() { return pb->collection(QStringLiteral("topics")); }
  static constexpr const char* kRecords = "/api/collections/topics/records";
  static constexpr const char* kRecord = "/api/collections/topics/records/abc";

  RawServer server;
  std::unique_ptr<PocketBase> pb;
};

TEST(BoundedJson, DepthIsCountedOutsideStringsOnly) {
  EXPECT_TRUE(jsonDepthWithin(nested(64), 64));
  EXPECT_FALSE(jsonDepthWithin(nested(65), 64));
  EXPECT_TRUE(jsonDepthWithin(R"({"a":"[[[[[[","b":"\"{{{{{{"})", 1));
  EXPECT_FALSE(jsonDepthWithin(R"({"a":"\\",  "b":[[]]})", 2));  // an escaped backslash ends the escape
  EXPECT_FALSE(jsonDepthWithin("]]]]" + nested(3), 2));            // stray closers buy no depth

  EXPECT_EQ(parseBoundedJson(nested(20'000), 64).outcome, BoundedJson::Outcome::TooDeep);
  EXPECT_EQ(parseBoundedJson("<html>", 64).outcome, BoundedJson::Outcome::Invalid);
  EXPECT_EQ(parseBoundedJson(" \n", 64).outcome, BoundedJson::Outcome::Empty);
  const BoundedJson ok = parseBoundedJson(R"({"a":[1,{"b":null}]})", 64);
  ASSERT_EQ(ok.outcome, BoundedJson::Outcome::Ok);
  EXPECT_EQ(ok.value["a"][1]["b"], nullptr);
}

TEST(BoundedJson, ListItemsAreCountedFromTheTextAlone) {
  const std::vector<std::pair<const char*, std::optional<qsizetype>>> cases = {
      {R"({"page":1,"items":[]})", 0},
      {R"({"items":[ {"id":"a"} ],"page":1})", 1},
      {R"({"items":[{"id":"a,],["},{"n":[1,2,{"x":"}"}]},"\"],",3,[4]]})",
       5},  // text and nesting hide separators
      {R"({"page":"items","perPage":[1,2],"items":[{"items":[1,2,3]},{}]})",
       2},  // only the top-level key counts
      {R"({"page":1})", std::nullopt},
      {R"([{"items":[1]}])", std::nullopt},
      {R"({"items":[1,2)", std::nullopt},  // cut short
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(countListItems(QByteArrayView(text)), count) << text;
}

TEST_F(HostileServerTest, AnswersThatAreNotTheExpectedJsonFail) {
  struct Case {
    const char* name;
    const char* path;  // what the call asks for
    QByteArray answer;
    QString message;
  };
  const QByteArray deepList = R"({"page":1,"perPage":30,"totalItems":1,"totalPages":1,"items":[)" +
                              nested(12'500) + "]}";
  const std::vector<Case> cases{
      {"redirect", kRecord,
       "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 0\r\n\r\n",
       QStringLiteral("The server answered with status 302 instead of a result.")},
      {"html page", kRecord,
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n<html></html>",
       QStringLiteral("The response is not JSON.")},
      {"array for a record", kRecord, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n[1,2]",
       QStringLiteral("The response is not a JSON object.")},
      {"empty 200", kRecord, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       QStringLiteral("The response is not a JSON object.")},
      {"list without items", kRecords, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"page\":1}",
       QStringLiteral("The list response has no items.")},
      {"list nested 12,500 deep", kRecords,
       "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(deepList.size()) + "\r\n\r\n" + deepList,
       QStringLiteral("The response nests deeper than 64 levels.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", c.path, [&c](const RawServer::Request&, QTcpSocket* socket) { socket->write(c.answer); });
    const ClientResponseError error = QByteArray(c.path) == kRecords ? failureOf(topics().getList())
                                                                     : failureOf(topics().getOne(QStringLiteral("abc")));
    EXPECT_EQ(error.responseMessage(), c.message);
  }
  // A delete has no answer to read, but a page that is not JSON is still no proof it happened.
  server.on("DELETE", kRecord, [](const RawServer::Request&, QTcpSocket* socket) {
    RawServer::respond(socket, 200, "text/html", "<html>portal</html>");
  });
  EXPECT_EQ(failureOf(topics().remove(QStringLiteral("abc"))).responseMessage(),
            QStringLiteral("The response is not JSON."));
  server.on("DELETE", kRecord, [](const RawServer::Request&, QTcpSocket* socket) { RawServer::respond(socket, 204, {}, {}); });
  runSync(topics().remove(QStringLiteral("abc")));
}

TEST_F(HostileServerTest, AnswersPastTheSizeLimitAreCutOffEarly) {
  ClientLimits limits;
  limits.maxResponseBytes = 1024 * 1024;
  pb->setLimits(limits);
  const QString tooLarge = QStringLiteral("The response is larger than the limit of 1048576 bytes.");

  // Under the limit, a body larger than what Qt buffers at a time still arrives whole.
  QByteArray items;
  for (int i = 0; i < 20'000; ++i) items += R"({"id":"record)" + QByteArray::number(100'000 + i) + R"(","n":1},)";
  items.chop(1);
  const QByteArray list = R"({"page":1,"perPage":20000,"totalItems":20000,"totalPages":1,"items":[)" + items + "]}";
  ASSERT_GT(list.size(), 512 * 1024);
  ASSERT_LT(list.size(), limits.maxResponseBytes);
  server.on("GET", kRecords, [&list](const RawServer::Request&, QTcpSocket* socket) { RawServer::respondJson(socket, list); });
  EXPECT_EQ(runSync(topics().getList()).items.size(), 20'000u);

  // A body that never ends: without the limit the call would never return.
  server.on("GET", kRecords, [this](const RawServer::Request&, QTcpSocket* socket) {
    server.endless(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[",
                   "1234567,");
  });
  EXPECT_EQ(failureOf(topics().getList()).responseMessage(), tooLarge);
  EXPECT_LT(server.bytesSent(), kKernelSlack);

  // A 4 GB answer announced by its length is refused on its headers.
  const qint64 before = server.bytesSent();
  server.on("GET", kRecord, [this](const RawServer::Request&, QTcpSocket* socket) {
    server.endless(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4294967296\r\n\r\n",
                   "        ");
  });
  EXPECT_EQ(failureOf(topics().getOne(QStringLiteral("abc"))).responseMessage(), tooLarge);
  EXPECT_LT(server.bytesSent() - before, kKernelSlack);

  // Error answers are held to the same limit.
  server.on("GET", kRecord, [this](const RawServer::Request&, QTcpSocket* socket) {
    server.endless(socket, "HTTP/1.1 500 Oops\r\nConnection: close\r\n\r\n", "error ");
  });
  EXPECT_EQ(failureOf(topics().getOne(QStringLiteral("abc"))).responseMessage(), tooLarge);
}

TEST_F(HostileServerTest, ASilentServerTimesOutOnTheClock) {
  test::VirtualTime time;
  server.on("GET", kRecord, [](const RawServer::Request&, QTcpSocket*) {});  // accepts, never answers
  std::optional<QString> failure;
  test::spawn([&]() -> Task<> {
    try {
      co_await topics().getOne(QStringLiteral("abc"));
      failure = QString();
    } catch (const ClientResponseError& error) {
      failure = error.status() == 0 ? error.responseMessage() : error.message();
    }
  });
  ASSERT_TRUE(waitUntil([&] { return server.requestCount("GET", kRecord) == 1; }));
  EXPECT_EQ(pb->limits().requestTimeout, 30s);
  time.advance(29'999ms);
  EXPECT_FALSE(failure);
  time.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
  EXPECT_EQ(*failure, QStringLiteral("The request timed out after 30000 ms without a complete answer."));
}

TEST_F(HostileServerTest, ACallWhoseClientGoesWhileItWaitsNoLongerCountsAsInFlight) {
  server.on("GET", kRecord, [](const RawServer::Request&, QTcpSocket*) {});  // accepts, never answers
  const int before = backendCallsInFlight();
  bool resumed = false;
  {
    // The abandoned call stays suspended, its frames allocated: what awaits it may be gone.
#if defined(__SANITIZE_ADDRESS__)
    const __lsan::ScopedDisabler abandoned;
#endif
    test::spawn([&]() -> Task<> {
      try {
        co_await topics().getOne(QStringLiteral("abc"));
      } catch (const ClientResponseError&) {
      }
      resumed = true;
    });
  }
  ASSERT_TRUE(waitUntil([&] { return server.requestCount("GET", kRecord) == 1; }));
  EXPECT_EQ(backendCallsInFlight(), before + 1);
  pb.reset();  // Qt deletes the waiting reply without finishing it
  EXPECT_EQ(backendCallsInFlight(), before);
  EXPECT_TRUE(test::waitForBackendCalls(1000));
  EXPECT_FALSE(resumed);
}

TEST_F(HostileServerTest, FullListStopsAtTheAnnouncedPagesOrTheHardCap) {
  // Every page comes back full, whatever was asked.
  server.on("GET", kRecords, [](const RawServer::Request&, QTcpSocket* socket) {
    RawServer::respondJson(socket, R"({"page":1,"perPage":2,"totalItems":6,"totalPages":3,"items":[{"id":"a"},{"id":"b"}]})");
  });
  ClientLimits limits;
  limits.maxListPages = 5;
  pb->setLimits(limits);
  EXPECT_EQ(failureOf(topics().getFullList(2)).responseMessage(), QStringLiteral("The list did not end within 5 pages."));
  EXPECT_EQ(server.requestCount("GET", kRecords), 5);
  EXPECT_TRUE(server.requests().back().target.contains("skipTotal=1"));

  RequestOptions counted;
  counted.skipTotal = false;
  EXPECT_EQ(runSync(topics().getFullList(2, counted)).size(), 6u);
  EXPECT_EQ(server.requestCount("GET", kRecords), 8);
  EXPECT_TRUE(server.requests().back().target.contains("skipTotal=0"));
}

TEST_F(HostileServerTest, FullListAsksAheadAfterAFullPageButTheDecodedPageDecides) {
  // Page n holds sizes[n-1] items of two asked for; the answer's perPage is `answeredPerPage`.
  std::vector<int> sizes;
  int answeredPerPage = 2;
  server.on("GET", kRecords, [&](const RawServer::Request& request, QTcpSocket* socket) {
    const QList<QByteArray> query = request.target.mid(request.target.indexOf('?') + 1).split('&');
    int page = 0;
    for (const QByteArray& pair : query)
      if (pair.startsWith("page=")) page = pair.mid(5).toInt();
    QByteArray items;
    for (int i = 0; page >= 1 && page <= int(sizes.size()) && i < sizes[page - 1]; ++i)
      items += (i ? "," : "") + QByteArray(R"({"id":"p)") + QByteArray::number(page) + "-" +
               QByteArray::number(i) + R"(","note":"],[,"})";
    RawServer::respondJson(socket, R"({"page":)" + QByteArray::number(page) + R"(,"perPage":)" +
                                       QByteArray::number(answeredPerPage) + R"(,"items":[)" + items + "]}");
  });
  const auto ids = [&] {
    QStringList out;
    for (const Json& item : runSync(topics().getFullList(2)))
      out << QString::fromStdString(item["id"].get<std::string>());
    return out.join(QLatin1Char(' '));
  };

  sizes = {2, 2, 1};
  EXPECT_EQ(ids(), QStringLiteral("p1-0 p1-1 p2-0 p2-1 p3-0"));
  // Nothing was asked past the short page (a request asked ahead would arrive within the wait).
  waitUntil([&] { return server.requestCount("GET", kRecords) > 3; }, 200);
  EXPECT_EQ(server.requestCount("GET", kRecords), 3);

  // The text looks full (two of two asked), the decoded page is not (two of three): the list ends there.
  sizes = {2, 2};
  answeredPerPage = 3;
  EXPECT_EQ(ids(), QStringLiteral("p1-0 p1-1"));
}

// The realtime endpoint: each stream opens with PB_CONNECT; subscriptions are accepted.
class HostileRealtimeTest : public HostileServerTest {
 protected:
  void SetUp() override {
    HostileServerTest::SetUp();
    ClientLimits limits;
    limits.maxStreamLineBytes = 64 * 1024;
    pb->setLimits(limits);
    server.on("GET", "/api/realtime", [this](const RawServer::Request&, QTcpSocket* socket) {
      streams.push_back(socket);
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
      if (hostileBeforeConnect) {
        server.endless(socket, "data: ", "xxxxxxxx");
        return;
      }
      const QByteArray id = "client" + QByteArray::number(streams.size());
      socket->write("id:" + id + "\nevent:PB_CONNECT\ndata:{\"clientId\":\"" + id + "\"}\n\n");
    });
    server.on("POST", "/api/realtime", [](const RawServer::Request&, QTcpSocket* socket) {
      RawServer::respond(socket, 204, {}, {});
    });
  }

  std::vector<QPointer<QTcpSocket>> streams;
  bool hostileBeforeConnect = false;
};

TEST_F(HostileRealtimeTest, AnEndlessLineDropsTheStreamWhichReconnects) {
  test::VirtualTime time;
  int disconnects = 0;
  QStringList clientIds;
  QObject::connect(&pb->realtime(), &RealtimeService::disconnected, [&] { ++disconnects; });
  QObject::connect(&pb->realtime(), &RealtimeService::connected, [&](const QString& id) { clientIds << id; });
  std::vector<RealtimeEvent> events;
  runSync(topics().subscribe(QStringLiteral("*"), [&](const RealtimeEvent& e) { events.push_back(e); }));
  ASSERT_EQ(clientIds, QStringList{QStringLiteral("client1")});

  // A message nested too deep arrives without data, as one that is not JSON does.
  streams.front()->write("event: topics/*\ndata: {\"action\":\"create\",\"record\":" + nested(12'500) + "}\n\n");
  ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
  EXPECT_TRUE(events[0].data.is_null());
  EXPECT_TRUE(events[0].action.isEmpty());

  server.endless(streams.front(), "event: topics/*\ndata: ", "yyyyyyyy");
  ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));
  EXPECT_LT(server.bytesSent(), kKernelSlack);
  time.advance(199ms);
  EXPECT_EQ(server.requestCount("GET", "/api/realtime"), 1);
  time.advance(1ms);  // the first reconnect delay, as after any drop
  ASSERT_TRUE(waitUntil([&] { return clientIds.size() == 2; }));
  EXPECT_EQ(clientIds.back(), QStringLiteral("client2"));
  EXPECT_EQ(server.requestCount("POST", "/api/realtime"), 2);  // subscribed again
  EXPECT_TRUE(pb->realtime().isConnected());
}

TEST_F(HostileRealtimeTest, AnEndlessLineBeforeConnectingFailsTheSubscription) {
  hostileBeforeConnect = true;
  const ClientResponseError error = failureOf(topics().subscribe(QStringLiteral("*"), [](const RealtimeEvent&) {}));
  EXPECT_EQ(error.responseMessage(),
            QStringLiteral("realtime connection failed: a line of the stream is longer than the limit of 65536 bytes"));
  EXPECT_FALSE(pb->realtime().isConnected());
  EXPECT_LT(server.bytesSent(), kKernelSlack);
}

}  // namespace
