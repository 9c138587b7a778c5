#include "devserver_fixture.h"

namespace pm::devserver::test {
namespace {

class Realtime : public DevServerTest {
 protected:
  static std::string withFilter(const std::string& topic, const std::string& filter) {
    return topic + "?options=" + urlEncode(Json{{"query", {{"filter", filter}}}, {"headers", Json::object()}}.dump());
  }
};

TEST_F(Realtime, ConnectFramingAndSubscriptionErrors) {
  httplib::Client raw(server->baseUrl());
  std::string head;
  raw.Get("/api/realtime", [&](const httplib::Response& res) {
        EXPECT_EQ(res.get_header_value("Content-Type"), "text/event-stream");
        EXPECT_EQ(res.get_header_value("Cache-Control"), "no-store");
        EXPECT_EQ(res.get_header_value("X-Accel-Buffering"), "no");
        return true;
      },
      [&](const char* d, std::size_t n) {
        head.append(d, n);
        return head.find("\n\n") == std::string::npos;
      });
  ASSERT_EQ(head.substr(0, 3), "id:");
  const std::string id = head.substr(3, head.find('\n') - 3);
  EXPECT_EQ(id.size(), 40u);
  EXPECT_EQ(head, "id:" + id + "\nevent:PB_CONNECT\ndata:{\"clientId\":\"" + id + "\"}\n\n");

  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  EXPECT_EQ(api->post("/api/realtime", {{"clientId", "nobody"}, {"subscriptions", Json::array()}}).status, 404);
  EXPECT_EQ(api->post("/api/realtime", {{"subscriptions", Json::array()}}).status, 400);
  EXPECT_EQ(api->post("/api/realtime", {{"clientId", "x"}, {"subscriptions", {"a\nb"}}}).status, 400);

  SseReader sse(server->baseUrl());
  const std::string cid = sse.clientId();
  EXPECT_EQ(api->post("/api/realtime", {{"clientId", cid}, {"subscriptions", {"sessions/*"}}}).status, 204);  // guest
  EXPECT_EQ(api->post("/api/realtime", {{"clientId", cid}, {"subscriptions", {"sessions/*"}}}, ann.token).status, 204);  // upgrade
  const Reply changed = api->post("/api/realtime", {{"clientId", cid}, {"subscriptions", {"sessions/*"}}}, bob.token);
  EXPECT_EQ(changed.status, 403);
  EXPECT_EQ(changed.body["message"], "The current and the previous request authorization don't match.");
  EXPECT_EQ(api->post("/api/realtime", {{"clientId", cid}, {"subscriptions", {"sessions/*"}}}).status, 403);  // back to guest
}

TEST_F(Realtime, DeliversWithFilterAndAccessChecks) {
  const auto ann = makeUser("ann@example.com");
  const auto bob = makeUser("bob@example.com");
  SseReader sse(server->baseUrl());
  const std::string cid = sse.clientId();
  const std::string mine = withFilter("timer_state/*", "user = \"" + ann.id + "\"");
  const std::string everything = "timer_state/*";
  const std::string one = "topics/topic0000000001";
  ASSERT_EQ(api->post("/api/realtime", {{"clientId", cid}, {"subscriptions", {mine, everything, one}}}, ann.token).status, 204);

  // Ann's own record: both collection subscriptions get it, each under its full subscription string
  ASSERT_EQ(api->post(records("timer_state"), {{"user", ann.id}, {"status", "running"}}, ann.token).status, 200);
  auto a = sse.next(mine);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id, cid);
  EXPECT_EQ(a->json()["action"], "create");
  EXPECT_EQ(a->json()["record"]["status"], "running");
  EXPECT_TRUE(sse.next(everything));

  // Bob's record: the access check keeps it from Ann, whatever her filter says
  ASSERT_EQ(api->post(records("timer_state"), {{"user", bob.id}, {"status", "running"}}, bob.token).status, 200);
  EXPECT_TRUE(sse.quiet(everything));

  // the record topic sees update and delete of that one record only
  server->putRecord("topics", {{"id", "topic0000000002"}, {"user", ann.id}});
  ASSERT_EQ(api->post(records("topics"), {{"id", "topic0000000001"}, {"user", ann.id}, {"name", "A"}}, ann.token).status, 200);
  ASSERT_EQ(api->patch(records("topics") + "/topic0000000001", {{"name", "B"}}, ann.token).status, 200);
  ASSERT_EQ(api->del(records("topics") + "/topic0000000001", ann.token).status, 204);
  for (const char* action : {"create", "update", "delete"}) {
    auto e = sse.next(one);
    ASSERT_TRUE(e) << action;
    EXPECT_EQ(e->json()["action"], action);
    EXPECT_EQ(e->json()["record"]["id"], "topic0000000001");
  }
  EXPECT_TRUE(sse.quiet(one));

  // replace-all: after an empty list nothing arrives, the stream stays open
  ASSERT_EQ(api->post("/api/realtime", {{"clientId", cid}, {"subscriptions", Json::array()}}, ann.token).status, 204);
  ASSERT_EQ(api->patch(records("timer_state") + "/" + a->json()["record"]["id"].get<std::string>(), {{"status", "idle"}}, ann.token).status, 200);
  EXPECT_TRUE(sse.quiet(mine));
  EXPECT_EQ(server->realtimeClientCount(), 1);
}

TEST_F(Realtime, FilterExcludesAndGuestSeesNothing) {
  const auto ann = makeUser("ann@example.com");
  SseReader annStream(server->baseUrl());
  SseReader guestStream(server->baseUrl());
  const std::string onlyDone = withFilter("sessions/*", "completed = true && mode !~ 'sport:'");
  ASSERT_EQ(api->post("/api/realtime", {{"clientId", annStream.clientId()}, {"subscriptions", {onlyDone}}}, ann.token).status, 204);
  ASSERT_EQ(api->post("/api/realtime", {{"clientId", guestStream.clientId()}, {"subscriptions", {"sessions/*"}}}).status, 204);

  server->putRecord("sessions", {{"user", ann.id}, {"completed", false}});
  server->putRecord("sessions", {{"user", ann.id}, {"completed", true}, {"mode", "sport:run"}});
  server->putRecord("sessions", {{"id", "done00000000001"}, {"user", ann.id}, {"completed", true}, {"mode", "focus"}});
  auto e = annStream.next(onlyDone);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->json()["record"]["id"], "done00000000001");
  EXPECT_TRUE(annStream.quiet(onlyDone));
  EXPECT_TRUE(guestStream.quiet("sessions/*"));
}

TEST_F(Realtime, DropAndIdleTimeoutEndTheStream) {
  SseReader first(server->baseUrl());
  ASSERT_FALSE(first.clientId().empty());
  server->dropRealtimeConnections();
  EXPECT_TRUE(first.waitEnded());

  server->setRealtimeIdleTimeout(std::chrono::milliseconds(200));
  SseReader second(server->baseUrl());
  const std::string cid = second.clientId();
  ASSERT_FALSE(cid.empty());
  EXPECT_TRUE(second.waitEnded());
  EXPECT_EQ(api->post("/api/realtime", {{"clientId", cid}, {"subscriptions", {"sessions/*"}}}).status, 404);
  EXPECT_EQ(server->realtimeClientCount(), 0);
}

TEST_F(Realtime, ClientThatLeavesIsForgotten) {
  auto sse = std::make_unique<SseReader>(server->baseUrl());
  const std::string cid = sse->clientId();
  ASSERT_FALSE(cid.empty());
  EXPECT_EQ(server->realtimeClientCount(), 1);
  sse.reset();
  EXPECT_TRUE(eventually([&] { return server->realtimeClientCount() == 0; }));
  EXPECT_EQ(server->realtimeClientCount(), 0);
  EXPECT_EQ(api->post("/api/realtime", {{"clientId", cid}, {"subscriptions", Json::array()}}).status, 404);
}

TEST_F(Realtime, StopEndsOpenStreams) {
  SseReader sse(server->baseUrl());
  ASSERT_FALSE(sse.clientId().empty());
  server->stop();
  EXPECT_TRUE(sse.waitEnded());
}

}  // namespace
}  // namespace pm::devserver::test
