#include "core/services/update_check.h"

#include "dev_server.h"
#include "support/raw_server.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace pm;
using Json = devserver::Json;

TEST(UpdateManifest, ReadsBuildUrlAndVersionAgainstTheLocalBuild) {
  const QString https = QStringLiteral("https://downloads.example.org/pellmoor.deb");
  struct Case {
    const char* body;
    const char* localBuild;
    std::optional<UpdateInfo> expected;
  };
  const std::vector<Case> cases{
      {R"({"build":42,"url":"https://downloads.example.org/pellmoor.deb"})", "41", UpdateInfo{{}, 42, https}},
      {R"({"build":42,"url":"https://downloads.example.org/pellmoor.deb"})", "42", std::nullopt},
      {R"({"build":42.9,"url":"https://downloads.example.org/pellmoor.deb","version":"1.4"})", "41",
       UpdateInfo{QStringLiteral("1.4"), 42, https}},
      {R"({"build":42.9,"url":"https://downloads.example.org/pellmoor.deb"})", "42", std::nullopt},
      {R"({"build":1,"url":"https://downloads.example.org/pellmoor.deb"})", "not-a-number", UpdateInfo{{}, 1, https}},
      {R"({"build":43,"url":"https://downloads.example.org/pellmoor.deb","notes":"fixes","version":null})", "42",
       UpdateInfo{{}, 43, https}},
      // Missing or mistyped fields.
      {R"({"build":42})", "1", std::nullopt},
      {R"({"url":"https://downloads.example.org/pellmoor.deb"})", "1", std::nullopt},
      {R"({"build":"42","url":"https://downloads.example.org/pellmoor.deb"})", "1", std::nullopt},
      {R"({"build":42,"url":"https://downloads.example.org/pellmoor.deb","notes":7})", "1", std::nullopt},
      {R"({"build":42,"url":"https://downloads.example.org/pellmoor.deb","version":4})", "1", std::nullopt},
      {R"({"build":42,"url":5})", "1", std::nullopt},
      // Not a finite number in the integer range.
      {R"({"build":1e300,"url":"https://downloads.example.org/pellmoor.deb"})", "1", std::nullopt},
      {R"({"build":9.3e18,"url":"https://downloads.example.org/pellmoor.deb"})", "1", std::nullopt},
      {R"({"build":18446744073709551615,"url":"https://downloads.example.org/pellmoor.deb"})", "1", std::nullopt},
      // Addresses the app would not open.
      {R"({"build":42,"url":"ftp://downloads.example.org/pellmoor.deb"})", "1", std::nullopt},
      {R"({"build":42,"url":"http://downloads.example.org/pellmoor.deb"})", "1", std::nullopt},
      {R"j({"build":42,"url":"javascript:alert(1)"})j", "1", std::nullopt},
      {R"({"build":42,"url":"file:///etc/passwd"})", "1", std::nullopt},
      // Not JSON, or not an object.
      {R"({"build":42,)", "1", std::nullopt},
      {R"([42])", "1", std::nullopt},
      {"", "1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseUpdateManifest(QByteArray(c.body), QString::fromLatin1(c.localBuild)), c.expected)
        << c.body << " / local " << c.localBuild;
  }
  // A manifest that is right in every field but nests an extra one too deep is not read at all.
  const QByteArray deep = R"({"build":42,"url":"https://downloads.example.org/pellmoor.deb","extra":)" +
                          QByteArray(10'000, '[') + QByteArray(10'000, ']') + "}";
  EXPECT_EQ(parseUpdateManifest(deep, QStringLiteral("1")), std::nullopt);

  const auto loopback = parseUpdateManifest(R"({"build":2,"url":"http://127.0.0.1:8090/pellmoor.deb"})", "1");
  ASSERT_TRUE(loopback);
  EXPECT_EQ(loopback->url, QStringLiteral("http://127.0.0.1:8090/pellmoor.deb"));
}

TEST(UpdateManifest, ManifestLiesUnderTheUpdateAddress) {
  EXPECT_EQ(manifestUrl(QUrl(QStringLiteral("https://u.example.org/app/"))),
            QUrl(QStringLiteral("https://u.example.org/app/latest.json")));
  EXPECT_EQ(manifestUrl(QUrl(QStringLiteral("https://u.example.org/app"))),
            QUrl(QStringLiteral("https://u.example.org/app/latest.json")));
  EXPECT_EQ(manifestUrl(QUrl(QStringLiteral("http://127.0.0.1:8090/latest.json"))),
            QUrl(QStringLiteral("http://127.0.0.1:8090/latest.json")));
}

namespace {

class UpdateCheckServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

  UpdateCheckSettings settings(const char* localBuild = "41") const {
    return UpdateCheckSettings{QUrl(QString::fromStdString(server.baseUrl())), QString::fromLatin1(localBuild),
                               Millis(5000)};
  }
  static devserver::DevServer::Fault fault(int status, std::optional<Json> body = std::nullopt) {
    devserver::DevServer::Fault f;
    f.status = status;
    f.body = std::move(body);
    return f;
  }
  static Json manifest() {
    return Json{{"build", 42}, {"url", "https://downloads.example.org/pellmoor.deb"}, {"version", "1.4.0"}};
  }

  devserver::DevServer server;
};

}  // namespace

TEST_F(UpdateCheckServer, AnnouncedBuildAboveTheLocalOneIsAnUpdate) {
  server.setLatestManifest(manifest());
  const auto update = runSync(updateCheck(settings("41")));
  ASSERT_TRUE(update);
  EXPECT_EQ(*update, (UpdateInfo{QStringLiteral("1.4.0"), 42, QStringLiteral("https://downloads.example.org/pellmoor.deb")}));
  EXPECT_FALSE(runSync(updateCheck(settings("42"))));
}

TEST_F(UpdateCheckServer, EveryFailureIsNoUpdateWithoutALogLine) {
  test::LogCapture log;
  server.setLatestManifest(manifest());
  server.setFault("GET", "/latest.json", fault(404));
  EXPECT_FALSE(runSync(updateCheck(settings())));
  server.setFault("GET", "/latest.json", fault(200, Json("{\"build\": 42")));
  EXPECT_FALSE(runSync(updateCheck(settings())));
  server.clearFaults();

  for (const Json& body : {Json{{"build", 1e300}, {"url", "https://downloads.example.org/a"}},
                           Json{{"build", 42}, {"url", "ftp://downloads.example.org/a"}},
                           Json{{"build", 42}, {"url", "https://downloads.example.org/a"}, {"notes", 3}}}) {
    server.setLatestManifest(body);
    EXPECT_FALSE(runSync(updateCheck(settings()))) << body.dump();
  }
  server.setLatestManifest(Json{{"build", 42.9}, {"url", "https://downloads.example.org/a"}});
  const auto cut = runSync(updateCheck(settings()));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->build, 42);

  server.stop();
  EXPECT_FALSE(runSync(updateCheck(settings())));  // nothing answers
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(UpdateCheckServer, AServerSlowerThanTheTimeLimitGivesNoUpdate) {
  test::VirtualTime time;
  server.setLatestManifest(manifest());
  devserver::DevServer::Fault slow;
  slow.delay = std::chrono::milliseconds(600);
  server.setFault("GET", "/latest.json", slow);

  // Within the limit (virtual time not moved), the slow answer still counts.
  EXPECT_TRUE(runSync(updateCheck(settings())));

  // Five seconds on the app clock without an answer: none, at once.
  std::optional<std::optional<UpdateInfo>> result;
  auto check = [&]() -> Task<> { result = co_await updateCheck(settings()); };
  auto running = check();
  ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("GET", "/latest.json") >= 2; }));
  time.advance(Millis(4999));
  EXPECT_FALSE(result.has_value());
  time.advance(Millis(1));
  test::waitUntil([&] { return result.has_value(); });
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
}

TEST(UpdateCheckLimits, AnEndlessManifestIsNoUpdate) {
  test::RawServer server;
  server.on("GET", "/latest.json", [&server](const test::RawServer::Request&, QTcpSocket* socket) {
    server.endless(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n",
                   R"({"build":42,"url":"https://downloads.example.org/pellmoor.deb","notes":")");
  });
  const UpdateCheckSettings settings{QUrl(server.baseUrl()), QStringLiteral("41"), Millis(5000)};
  const qint64 readBefore = test::RawServer::bytesReadByProcess();
  ASSERT_GE(readBefore, 0);
  EXPECT_FALSE(runSync(updateCheck(settings)));
  // Cut off by the client's 32 MB limit, not by its time limit (reading for five seconds takes gigabytes).
  // Counted as what the client read: what the server sent also counts the loopback socket buffers. Qt reads
  // on its network thread and goes on until the abort reaches it, so a main thread kept waiting for a core
  // lets it read more: up to twice the limit on a loaded machine.
  EXPECT_LT(test::RawServer::bytesReadByProcess() - readBefore, 192 * 1024 * 1024);
}
