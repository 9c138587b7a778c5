#pragma once

// The development server in this process, users signed in on backend clients of their own, and a box
// store in a folder of its own: the set-up of every test that talks to the backend.
#include "core/services/pocketbase/pocketbase.h"
#include "core/store/box_store.h"
#include "dev_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pm::test {

// The password of every user the tests create.
inline constexpr char kTestPassword[] = "secret-pass-1";

// A new client of the server, signed in as the user with kTestPassword.
std::shared_ptr<PocketBase> signedInClient(devserver::DevServer& server, const std::string& email);

// The server and the test's clients, for a fixture that has a base of its own (a screen's fixture, a
// store of its own); BackendTest is this with a store.
class TestBackend {
 public:
  // Starts the server; false when it cannot listen.
  [[nodiscard]] bool startServer() { return server.start(); }
  // Lets the writes started without waiting and the calls under way end, drops `pb` (a test drops its
  // other clients before) and stops the server as stopServer does.
  void endBackend();
  // Stops the server once the connections of the clients dropped before have closed.
  void stopServer();

  // A user who signs in with kTestPassword; its id.
  std::string addUser(const std::string& email, const std::string& name = {});
  // A client of its own, signed in as the user with the password.
  std::shared_ptr<PocketBase> signIn(const std::string& email) { return signedInClient(server, email); }

  devserver::DevServer server;
  // The test's main client, where it has one.
  std::shared_ptr<PocketBase> pb;
};

class BackendTest : public ::testing::Test, public TestBackend {
 protected:
  // Starts the server and opens the store on its folder; a test's own set-up runs this first.
  void SetUp() override;
  // Closes the store after the writes and calls under way have ended, then ends the backend as
  // endBackend does; a test's own tear-down runs this last.
  void TearDown() override;

  QTemporaryDir dir;
  store::BoxStore store;
};

}  // namespace pm::test
