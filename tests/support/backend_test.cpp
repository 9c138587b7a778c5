#include "support/backend_test.h"

#include "support/test_env.h"

namespace pm::test {

void BackendTest::SetUp() {
  ASSERT_TRUE(server.start());
  store.init(dir.path());
}

void BackendTest::TearDown() {
  drainBackgroundWrites();
  if (!waitForBackendCalls()) ADD_FAILURE() << "backend calls still under way at the end of the test";
  store.closeAll();
  pb.reset();
  stopServer();
}

void BackendTest::stopServer() {
  // A client's connections close on its network thread after the client is gone; the server would
  // otherwise wait out their keep-alive. Past the bound the stop waits as it would.
  waitUntil([&] { return server.openConnectionCount() == 0; });
  server.stop();
}

std::string BackendTest::addUser(const std::string& email, const std::string& name) {
  return server.createUser(email, kTestPassword, name)["id"].get<std::string>();
}

std::shared_ptr<PocketBase> signedInClient(devserver::DevServer& server, const std::string& email) {
  auto pb = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
  runSync(pb->collection(QStringLiteral("users"))
              .authWithPassword(QString::fromStdString(email), QString::fromLatin1(kTestPassword)));
  return pb;
}

}  // namespace pm::test
