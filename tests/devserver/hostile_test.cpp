// Input a hostile client sends: each is answered without a crash or a hang, and the server serves right after.
#include "devserver_fixture.h"
#include "filter.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace pm::devserver::test {
namespace {

// A raw loopback connection, for what a well-behaved client library will not send.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{30, 0};  // a bound, not a measure: thousands of streams start slowly under the sanitizers
    ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(_fd);
      _fd = -1;
    }
  }
  ~RawConnection() {
    if (_fd >= 0) ::close(_fd);
  }
  bool ok() const { return _fd >= 0; }
  bool send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(_fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // What arrives until the peer closes, the time-out passes or `until` is seen.
  std::string receive(const std::string& until = {}) {
    std::string out;
    char buf[4096];
    for (int i = 0; i < 1000; ++i) {
      const ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      if (!until.empty() && out.find(until) != std::string::npos) break;
    }
    return out;
  }

 private:
  int _fd = -1;
};

std::string deep(int levels, const std::string& open, const std::string& close) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

int statusOf(const std::string& response) {
  return response.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(response.c_str() + 9) : 0;
}

class Hostile : public DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    ann = makeUser("ann@example.com");
    const Reply r = api->post(records("topics"), {{"id", "topic0000000001"}, {"user", ann.id}, {"name", "Maths"}}, ann.token);
    ASSERT_EQ(r.status, 200);
  }
  // Health answers and the record written before reads back whole.
  void expectServing() {
    EXPECT_EQ(api->get("/api/health").status, 200);
    const Reply r = api->get(records("topics") + "/topic0000000001", {}, ann.token);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body["name"], "Maths");
  }
  Reply postRaw(const std::string& path, const std::string& body, const std::string& type = "application/json") {
    httplib::Client c(server->baseUrl());
    const httplib::Headers h{{"Authorization", ann.token}};
    auto r = c.Post(path, h, body, type);
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.raw = r->body;
    out.body = Json::parse(r->body, nullptr, false);
    return out;
  }
  User ann;
};

TEST_F(Hostile, DeeplyNestedBodiesAreRefusedBeforeParsing) {
  const std::string nested = deep(20000, "[", "]");
  const std::string objects = deep(20000, "{\"a\":", "}");
  struct Case {
    std::string path, body, type;
  };
  const std::vector<Case> cases = {
      {records("topics"), nested, "application/json"},
      {records("topics"), "{\"user\":\"" + ann.id + "\",\"x\":" + objects + "}", "application/json"},
      {"/api/collections/users/auth-with-password", "{\"identity\":" + nested + ",\"password\":\"p\"}", "application/json"},
      {"/api/collections/users/auth-with-oauth2", objects, "application/json"},
      {"/api/realtime", "{\"clientId\":" + nested + "}", "application/json"},
      {records("topics") + "/topic0000000001", nested, "application/json"},
  };
  for (const auto& c : cases) {
    const Reply r = c.path.find("topic0000000001") != std::string::npos ? Reply{} : postRaw(c.path, c.body, c.type);
    if (c.path.find("topic0000000001") != std::string::npos) {
      httplib::Client client(server->baseUrl());
      auto patched = client.Patch(c.path, httplib::Headers{{"Authorization", ann.token}}, c.body, c.type);
      ASSERT_TRUE(patched);
      EXPECT_EQ(patched->status, 400) << c.path;
      continue;
    }
    EXPECT_EQ(r.status, 400) << c.path;
    EXPECT_EQ(r.body["status"], 400) << c.path;
    EXPECT_TRUE(r.body["data"].is_object());
  }
  // the same inside a multipart form, as the JSON payload and as a field read as a number
  const Reply form = api->multipart("POST", records("topics"), {{"@jsonPayload", nested, "", ""}}, ann.token);
  EXPECT_EQ(form.status, 400);
  // a form field of a text field stays text, however deep it looks
  const Reply field =
      api->multipart("PATCH", records("topics") + "/topic0000000001", {{"name", nested, "", ""}}, ann.token);
  EXPECT_EQ(field.status, 200);
  EXPECT_EQ(field.body["name"], nested);
  ASSERT_EQ(api->patch(records("topics") + "/topic0000000001", {{"name", "Maths"}}, ann.token).status, 200);
  // at the cap it is still accepted
  const Reply shallow =
      api->post(records("user_settings"),
                Json{{"user", ann.id}, {"work_windows", Json::parse(deep(60, "[", "]"))}}, ann.token);
  EXPECT_EQ(shallow.status, 200) << shallow.raw;
  expectServing();
}

TEST_F(Hostile, LikeMatchIsLinearOnAPathologicalPattern) {
  ASSERT_EQ(
      api->post(records("topics"), {{"user", ann.id}, {"name", std::string(200, 'a')}}, ann.token).status,
      200);
  const Reply none = api->get(records("topics"), {{"filter", "name ~ \"%a%a%a%a%a%a%b\""}}, ann.token);
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body["totalItems"], 0);
  const Reply one = api->get(records("topics"), {{"filter", "name ~ \"%a%a%a%a%a%a%a\""}}, ann.token);
  EXPECT_EQ(one.body["totalItems"], 1);
  EXPECT_FALSE(likeMatch(std::string(5000, 'a'), "%a%a%a%a%a%a%a%a%a%a%a%a%b"));
  EXPECT_TRUE(likeMatch("xabcab", "%ab_a%"));
  EXPECT_TRUE(likeMatch("ab", "a%%b"));
  EXPECT_FALSE(likeMatch("a%c", "a\\%b"));
  EXPECT_TRUE(likeMatch("a%b", "a\\%b"));
  EXPECT_TRUE(likeMatch("xéyé", "%_y_"));
  expectServing();
}

TEST_F(Hostile, FiltersAreCappedInLengthAndNesting) {
  const std::string longFilter = "name = '" + std::string(5000, 'a') + "'";
  const std::string nested = deep(100, "(", "") + "name = 'a'" + deep(100, ")", "");
  for (const auto& f : {longFilter, nested}) {
    const Reply r = api->get(records("topics"), {{"filter", f}}, ann.token);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["message"], "Invalid filter parameters.");
  }
  expectServing();
}

TEST_F(Hostile, ManySortOrdersKeepListsRight) {
  for (const char* id : {"aaaaaaaaaaaaaa1", "aaaaaaaaaaaaaa2", "aaaaaaaaaaaaaa3"})
    ASSERT_EQ(api->post(records("topics"), {{"id", id}, {"user", ann.id}}, ann.token).status, 200);
  // each order is a statement of its own; past the cache's size the server must still answer each rightly
  const char* fields[] = {"created", "-created", "updated", "-updated", "id", "-id", "@rowid", "-@rowid"};
  for (int i = 0; i < 700; ++i) {
    std::string sort = i % 2 ? "-id" : "id";
    for (int n = i / 2; n > 0; n /= 8) sort += std::string(",") + fields[n % 8];
    const Reply r = api->get(records("topics"), {{"sort", sort}, {"perPage", "2"}}, ann.token);
    ASSERT_EQ(r.status, 200) << sort << r.raw;
    ASSERT_EQ(r.body.value("totalItems", 0), 4) << sort << r.raw;
    ASSERT_EQ(r.body["items"][0]["id"], i % 2 ? "topic0000000001" : "aaaaaaaaaaaaaa1") << sort;
  }
}

TEST_F(Hostile, BodiesPastTheirCapAre413) {
  {
    // a declared length past the cap: refused before the body is sent
    RawConnection c(server->port());
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.send("POST " + records("topics") + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                       "Content-Length: 17000000\r\n\r\n"));
    const std::string answer = c.receive("}");
    EXPECT_EQ(statusOf(answer), 413) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\"status\":413"), std::string::npos);
  }
  {
    // a chunked body of 1 GB is cut off after the cap: the server stops reading and answers 413
    RawConnection c(server->port());
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.send("POST " + records("topics") + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    std::size_t sent = 0;
    while (sent < (std::size_t{1} << 30) && c.send(chunk)) sent += 0x10000;
    EXPECT_LT(sent, std::size_t{64} << 20);  // the rest was never taken
    const std::string answer = c.receive("}");
    if (!answer.empty()) {
      EXPECT_EQ(statusOf(answer), 413) << answer.substr(0, 200);
    }
  }
  // a multipart form past one file's limit and its fields: 413, or the connection closed under the client
  // while it was still sending
  const Reply big = api->multipart("POST", records("saved_locations"),
                                   {{"user", ann.id, "", ""}, {"photo", std::string(7 << 20, 'p'), "p.jpg", "image/jpeg"}}, ann.token);
  EXPECT_TRUE(big.status == 413 || big.status == 0) << big.status;
  if (big.status == 413) {
    EXPECT_EQ(big.body["status"], 413);
  }
  EXPECT_TRUE(server->records("saved_locations").empty());
  // a large body under the cap is still read
  const Reply large =
      api->post(records("topics"), {{"user", ann.id}, {"name", std::string(3 << 20, 'b')}}, ann.token);
  EXPECT_EQ(large.status, 200);
  expectServing();
}

TEST_F(Hostile, APostWithNeitherBodyNorLengthHasAnEmptyBody) {
  // As an HTTP/1.1 request without Content-Length or Transfer-Encoding has no body: answered at once.
  RawConnection c(server->port());
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.send("POST /api/collections/users/auth-refresh HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                     ann.token + "\r\n\r\n"));
  const std::string answer = c.receive("\r\n\r\n");
  EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 300);
  expectServing();
}

TEST_F(Hostile, ErrorsTheLibraryMakesHaveTheErrorShape) {
  RawConnection c(server->port());
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.send("GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string answer = c.receive("}");
  EXPECT_GE(statusOf(answer), 400);
  const Json body = Json::parse(answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4)), nullptr, false);
  EXPECT_EQ(body["status"], statusOf(answer)) << answer.substr(0, 300);
  EXPECT_TRUE(body["message"].is_string());
  expectServing();
}

// The server in its own process, as a user runs it: the streams' descriptors on this side are not its own.
TEST(HostileStreams, ThousandsOfOpenStreamsDoNotStarveRequests) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);  // inherited by the server
  const int streams = static_cast<int>(std::min<rlim_t>(5000, limit.rlim_cur - 300));
  Program p({"--port", "0"});
  ASSERT_FALSE(p.url().empty());
  const int port = std::atoi(p.url().c_str() + p.url().rfind(':') + 1);
  std::vector<std::unique_ptr<RawConnection>> open;
  for (int i = 0; i < streams; ++i) {
    auto c = std::make_unique<RawConnection>(port);
    ASSERT_TRUE(c->ok()) << i;
    ASSERT_TRUE(c->send("GET /api/realtime HTTP/1.1\r\nHost: x\r\n\r\n"));
    open.push_back(std::move(c));
  }
  // every stream is served: each gets its connect event
  for (int i = 0; i < streams; ++i) ASSERT_NE(open[static_cast<std::size_t>(i)]->receive("PB_CONNECT").find("PB_CONNECT"), std::string::npos) << i;
  // ordinary requests still have workers, and an event still reaches a stream opened last
  Api api(p.url());
  EXPECT_EQ(api.get("/api/health").status, 200);
  SseReader sse(p.url());
  ASSERT_FALSE(sse.clientId().empty());
  ASSERT_EQ(api.post("/api/realtime", {{"clientId", sse.clientId()}, {"subscriptions", {"users/*"}}}).status, 204);
  EXPECT_EQ(api.get("/api/collections/users/records").status, 200);
  sse.stop();
  open.clear();
  EXPECT_EQ(api.get("/api/health").status, 200);
}

TEST(HostileStreams, PastTheCapANewStreamGets503) {
  DevServer::Options options;
  options.maxRealtimeStreams = 3;
  DevServer server(options);
  ASSERT_TRUE(server.start());
  std::vector<std::unique_ptr<SseReader>> readers;
  for (int i = 0; i < 3; ++i) {
    readers.push_back(std::make_unique<SseReader>(server.baseUrl()));
    ASSERT_FALSE(readers.back()->clientId().empty());
  }
  const Reply refused = Api(server.baseUrl()).get("/api/realtime");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body["status"], 503);
  EXPECT_EQ(Api(server.baseUrl()).get("/api/health").status, 200);
  readers.pop_back();
  ASSERT_TRUE(eventually([&] { return server.realtimeClientCount() <= 2; }));
  SseReader again(server.baseUrl());
  EXPECT_FALSE(again.clientId().empty());
}

}  // namespace
}  // namespace pm::devserver::test
