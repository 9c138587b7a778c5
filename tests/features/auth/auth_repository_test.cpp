// The account calls against the development server, with a stand-in browser.
#include "features/auth/data/auth_repository.h"

#include "core/services/onboarding_flag.h"
#include "core/services/pb_client.h"
#include "core/store/settings_keys.h"
#include "core/utils/error.h"
#include "support/backend_test.h"
#include "support/fake_browser.h"
#include "support/test_env.h"

namespace pm::test {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Lets a detached browser task keep its lambda alive.
Task<> runOwned(std::function<Task<>()> body) { co_await body(); }

class AuthRepositoryTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    store::setAppStore(&store);
    storage = std::make_shared<MemorySecureStorage>();
    pb = runSync(createPbClient(storage, q(server.baseUrl())));
  }
  void TearDown() override {
    drainBackgroundWrites();
    store::setAppStore(nullptr);
    BackendTest::TearDown();
  }

  // A repository whose browser is `browser` (none: the browser cannot be opened).
  AuthRepository repo(FakeBrowser* browser) {
    AuthPlatform platform;
    platform.openUrl = [browser](const QUrl& url) {
      if (!browser) return false;
      auto open = [browser, url]() { return browser->open(url); };
      startDetached(runOwned(open));
      return true;
    };
    platform.clearImageCache = [this] { ++cacheClears; };
    return AuthRepository(pb, platform);
  }

  QString signInWithPassword(const std::string& email) {
    const std::string id = addUser(email);
    runSync(pb->collection(QStringLiteral("users"))
                .authWithPassword(q(email), QString::fromLatin1(kTestPassword)));
    return q(id);
  }

  QString failureOf(Task<> task) {
    try {
      runSync(std::move(task));
    } catch (...) {
      return describeException(std::current_exception());
    }
    return QStringLiteral("no failure");
  }

  std::shared_ptr<MemorySecureStorage> storage;
  int cacheClears = 0;
};

TEST_F(AuthRepositoryTest, ANewAccountJoinsAndIsMarkedNewAReturningOneIsNot) {
  LogCapture log;
  if (!server.record("groups", "public000000001"))
    server.putRecord("groups", {{"id", "public000000001"}, {"name", "Everyone"}, {"created_by", ""}, {"invite_code", "PUBLIC"}});
  const auto publicMembers = [this] {
    int n = 0;
    for (const auto& m : server.records("group_members")) n += m.value("group_id", "") == "public000000001";
    return n;
  };
  FakeBrowser browser(QStringLiteral("Ivy Lane"), QStringLiteral("ivy@example.com"));
  AuthRepository first = repo(&browser);
  EXPECT_FALSE(first.currentUser());
  runSync(first.signInWithGoogle());
  ASSERT_TRUE(first.currentUser());
  EXPECT_EQ(first.currentUser()->displayName(), QStringLiteral("Ivy Lane"));
  EXPECT_EQ(first.currentUser()->initial(), QStringLiteral("I"));
  EXPECT_TRUE(first.currentUser()->avatarUrl.isEmpty());
  EXPECT_TRUE(OnboardingFlag::accountIsNew());
  EXPECT_EQ(publicMembers(), 1);
  runSync(pb->authStore().whenPersisted());
  EXPECT_TRUE(storage->value(QString::fromLatin1(kPbAuthKey)));

  // Signing out: nothing reaches the server, and the token is gone from memory and storage.
  server.resetCounters();
  runSync(first.signOut());
  EXPECT_FALSE(first.currentUser());
  EXPECT_TRUE(pb->authStore().token().isEmpty());
  EXPECT_FALSE(storage->value(QString::fromLatin1(kPbAuthKey)));
  EXPECT_EQ(server.requestCount(), 0);

  // The same person again: a returning account, so neither step runs.
  runSync(OnboardingFlag::markAccountIsNewConsumed());
  log.clear();
  FakeBrowser again(QStringLiteral("Ivy Lane"), QStringLiteral("ivy@example.com"));
  AuthRepository second = repo(&again);
  server.resetCounters();
  runSync(second.signInWithGoogle());
  EXPECT_EQ(server.requestCount("*", "/api/collections/group_members/**"), 0);
  EXPECT_EQ(second.currentUser()->email, QStringLiteral("ivy@example.com"));
  EXPECT_FALSE(OnboardingFlag::accountIsNew());
  EXPECT_EQ(publicMembers(), 1);
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(pb->authStore().token())) << line.toStdString();
  EXPECT_FALSE(runSync(second.handleWebOAuthCallback()));
}

TEST_F(AuthRepositoryTest, SignInFailuresEndTheFlowSignedOut) {
  FakeBrowser browser(QStringLiteral("Ivy"), QStringLiteral("ivy@example.com"));
  EXPECT_EQ(failureOf(repo(nullptr).signInWithGoogle()), QStringLiteral("Could not open Google sign-in page"));
  EXPECT_EQ(failureOf(AuthRepository(pb).signInWithGoogle()), QStringLiteral("Could not open Google sign-in page"));

  devserver::DevServer::Fault noGoogle;
  noGoogle.status = 200;
  noGoogle.body = devserver::Json::parse(
      R"({"password":{"enabled":true,"identityFields":["email"]},"oauth2":{"enabled":true,"providers":[]}})");
  server.setFault("GET", "/api/collections/users/auth-methods", noGoogle);
  EXPECT_EQ(failureOf(repo(&browser).signInWithGoogle()), QStringLiteral("missing provider google"));
  EXPECT_TRUE(browser.opened.isEmpty());
  EXPECT_FALSE(pb->authStore().isValid());
  EXPECT_FALSE(OnboardingFlag::accountIsNew());
  EXPECT_TRUE(waitUntil([&] { return server.realtimeClientCount() == 0; }));
}

// Which request a profile update sends, and whether it refreshes and clears the image cache.
TEST_F(AuthRepositoryTest, ProfileUpdateSendsOnlyWhatWasGiven) {
  const QString me = signInWithPassword("ann@example.com");
  AuthRepository account = repo(nullptr);
  EXPECT_EQ(account.currentUser()->displayName(), QStringLiteral("ann"));
  EXPECT_EQ(account.currentUser()->initial(), QStringLiteral("A"));
  const QByteArray picture("\x89PNG fake", 9);

  // Nothing to send: no request at all.
  server.resetCounters();
  runSync(account.updateProfile(std::nullopt, std::nullopt, QString()));
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_EQ(cacheClears, 0);

  // Bytes and a file name with an empty name: only the file, then a refresh and a cache clear.
  runSync(account.updateProfile(picture, QStringLiteral("me.png"), QString()));
  EXPECT_EQ(server.requestCount("PATCH", "/api/collections/users/records/*"), 1);
  EXPECT_EQ(server.requestCount("POST", "/api/collections/users/auth-refresh"), 1);
  EXPECT_EQ(cacheClears, 1);
  const auto withAvatar = account.currentUser();
  ASSERT_TRUE(withAvatar);
  EXPECT_TRUE(withAvatar->name.isEmpty());
  EXPECT_TRUE(withAvatar->avatarUrl.startsWith(q(server.baseUrl()) + QStringLiteral("/api/files/")))
      << withAvatar->avatarUrl.toStdString();
  EXPECT_FALSE(withAvatar->avatarUrl.endsWith(QLatin1Char('/')));

  // Bytes without a file name: a plain update with the name only; the avatar stays.
  server.resetCounters();
  runSync(account.updateProfile(picture, std::nullopt, QStringLiteral("Ann Bell")));
  EXPECT_EQ(server.requestCount("PATCH", "/api/collections/users/records/*"), 1);
  EXPECT_EQ(server.requestCount("POST", "/api/collections/users/auth-refresh"), 1);
  EXPECT_EQ(cacheClears, 2);
  EXPECT_EQ(account.currentUser()->name, QStringLiteral("Ann Bell"));
  EXPECT_EQ(account.currentUser()->avatarUrl, withAvatar->avatarUrl);
  EXPECT_EQ(q(server.record("users", me.toStdString())->value("name", "")), QStringLiteral("Ann Bell"));

  // A failure reaches the caller.
  devserver::DevServer::Fault broken;
  broken.status = 500;
  server.setFault("PATCH", "/api/collections/users/records/*", broken);
  EXPECT_NE(failureOf(account.updateProfile(std::nullopt, std::nullopt, QStringLiteral("X"))),
            QStringLiteral("no failure"));

  // Signed out: nothing is sent.
  runSync(account.signOut());
  server.resetCounters();
  runSync(account.updateProfile(picture, QStringLiteral("me.png"), QStringLiteral("Y")));
  EXPECT_EQ(server.requestCount(), 0);
}

// Two people one after the other on one client. The server ties a realtime connection to the user of
// its first subscription and refuses changes made for anyone else, so the connection must follow.
TEST_F(AuthRepositoryTest, TheRealtimeConnectionBelongsToWhoeverIsSignedIn) {
  const QString ann = signInWithPassword("ann@example.com");
  AuthRepository account = repo(nullptr);
  const RecordService topics = pb->collection(QStringLiteral("topics"));
  const auto collect = [](QStringList& into) {
    return [&into](const RealtimeEvent& e) { into << q(e.record.value("name", std::string())); };
  };
  const auto putTopic = [&](const QString& user, const char* name) {
    server.putRecord("topics", {{"user", user.toStdString()}, {"name", name}});
  };
  QStringList annSaw, bobSaw, kept;
  const UnsubscribeFunc annStop = runSync(topics.subscribe(QStringLiteral("*"), collect(annSaw)));
  putTopic(ann, "a1");
  ASSERT_TRUE(waitUntil([&] { return annSaw == QStringList{QStringLiteral("a1")}; }));

  // Signing out closes the connection; the stop that follows has nothing left to tell the server.
  runSync(account.signOut());
  EXPECT_FALSE(pb->realtime().isConnected());
  EXPECT_TRUE(waitUntil([&] { return server.realtimeClientCount() == 0; }));
  server.resetCounters();
  runSync(annStop());
  EXPECT_EQ(server.requestCount(), 0);

  // Bob on the same client gets a connection of his own and sees only his records.
  const QString bob = signInWithPassword("bob@example.com");
  const UnsubscribeFunc bobStop = runSync(topics.subscribe(QStringLiteral("*"), collect(bobSaw)));
  const UnsubscribeFunc keptStop = runSync(topics.subscribe(QStringLiteral("*"), collect(kept)));
  const QString bobsConnection = pb->realtime().clientId();
  putTopic(ann, "a2");
  putTopic(bob, "b1");
  ASSERT_TRUE(waitUntil([&] { return bobSaw == QStringList{QStringLiteral("b1")}; }));
  EXPECT_EQ(annSaw.size(), 1);
  runSync(bobStop());  // accepted: the connection is Bob's

  // Ann again without a sign-out in between: what is still subscribed moves to a fresh connection
  // that is hers, and both new subscriptions and stops are accepted there.
  runSync(pb->collection(QStringLiteral("users"))
              .authWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(kTestPassword)));
  QStringList annAgain;
  const UnsubscribeFunc againStop = runSync(topics.subscribe(QStringLiteral("*"), collect(annAgain)));
  EXPECT_NE(pb->realtime().clientId().toStdString(), bobsConnection.toStdString());
  putTopic(bob, "b2");
  putTopic(ann, "a3");
  ASSERT_TRUE(waitUntil([&] { return annAgain == QStringList{QStringLiteral("a3")}; }));
  EXPECT_TRUE(waitUntil([&] { return kept.contains(QStringLiteral("a3")); }));
  EXPECT_FALSE(kept.contains(QStringLiteral("b2")));
  runSync(keptStop());
  runSync(againStop());
  EXPECT_FALSE(pb->realtime().isConnected());
  EXPECT_TRUE(waitUntil([&] { return server.realtimeClientCount() == 0; }));
}

TEST_F(AuthRepositoryTest, DeletingTheAccountOutlivesAFailingGroupDeletion) {
  LogCapture log;
  const QString me = signInWithPassword("cleo@example.com");
  const QString other = q(addUser("dan@example.com", "Dan"));
  server.putRecord("groups", {{"id", "grpmine000000a1"}, {"name", "Mine A"}, {"created_by", me.toStdString()}});
  server.putRecord("groups", {{"id", "grpmine000000b2"}, {"name", "Mine B"}, {"created_by", me.toStdString()}});
  server.putRecord("groups", {{"id", "grptheirs00000c"}, {"name", "Theirs"}, {"created_by", other.toStdString()}});
  devserver::DevServer::Fault broken;
  broken.status = 500;
  server.setFault("DELETE", "/api/collections/groups/records/grpmine000000a1", broken);

  AuthRepository account = repo(nullptr);
  runSync(account.deleteAccount());
  EXPECT_TRUE(log.contains(QStringLiteral("[auth] owned-group cleanup failed for grpmine000000a1: ")));
  EXPECT_TRUE(server.record("groups", "grpmine000000a1"));
  EXPECT_FALSE(server.record("groups", "grpmine000000b2"));
  EXPECT_TRUE(server.record("groups", "grptheirs00000c"));
  EXPECT_FALSE(server.record("users", me.toStdString()));
  EXPECT_FALSE(account.currentUser());
  EXPECT_FALSE(storage->value(QString::fromLatin1(kPbAuthKey)));
}

TEST_F(AuthRepositoryTest, AFailedLookupStillDeletesButAFailedUserDeletionKeepsTheUserSignedIn) {
  LogCapture log;
  const QString me = signInWithPassword("eve@example.com");
  devserver::DevServer::Fault broken;
  broken.status = 500;
  server.setFault("GET", "/api/collections/groups/records", broken);
  server.setFault("DELETE", "/api/collections/users/records/*", broken);
  AuthRepository account = repo(nullptr);
  EXPECT_NE(failureOf(account.deleteAccount()), QStringLiteral("no failure"));
  EXPECT_TRUE(log.contains(QStringLiteral("[auth] owned-group lookup failed: ")));
  EXPECT_TRUE(account.currentUser());
  EXPECT_TRUE(server.record("users", me.toStdString()));

  server.clearFaults();
  runSync(account.deleteAccount());
  EXPECT_FALSE(server.record("users", me.toStdString()));
  EXPECT_FALSE(account.currentUser());
}

}  // namespace
}  // namespace pm::test
