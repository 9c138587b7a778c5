#include "support/backend_test.h"

#include "support/test_env.h"

namespace pm::test {

namespace {

void endWritesAndCalls() {
  drainBackgroundWrites();
  if (!waitForBackendCalls()) ADD_FAILURE() << "backend calls still under way at the end of the test";
}

}  // namespace

void TestBackend::endBackend() {
  endWritesAndCalls();
  pb.reset();
  stopServer();
}

void TestBackend::stopServer() {
  // A client's connections close on its network thread after the client is gone; the server would
  // otherwise wait out their keep-alive. Past the bound the stop waits as it would.
  waitUntil([&] { return server.openConnectionCount() == 0; });
  server.stop();
}

std::string TestBackend::addUser(const std::string& email, const std::string& name) {
  return server.createUser(email, kTestPassword, name)["id"].get<std::string>();
}

void BackendTest::SetUp() {
  ASSERT_TRUE(startServer());
  store.init(dir.path());
}

void BackendTest::TearDown() {
  endWritesAndCalls();
  store.closeAll();
  endBackend();
}

std::shared_ptr<PocketBase> signedInClient(devserver::DevServer& server, const std::string& email) {
  auto pb = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
  runSync(pb->collection(QStringLiteral("users"))
              .authWithPassword(QString::fromStdString(email), QString::fromLatin1(kTestPassword)));
  return pb;
}

}  // namespace pm::test
