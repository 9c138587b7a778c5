#include "async_util.h"
#include "core/services/pb_client.h"
#include "core/services/pocketbase/auth_store.h"
#include "support/test_env.h"
#include "support/test_token.h"

#include <gtest/gtest.h>

using namespace pm;
using namespace std::chrono_literals;

namespace {

QString jwt(const QByteArray& payload) { return test::unsignedToken(payload); }

// Storage whose writes take virtual time, recording when each operation starts and ends.
class SlowStorage : public SecureStorage {
 public:
  QStringList events;
  int inFlight = 0;
  int maxInFlight = 0;
  MemorySecureStorage values;

  Task<std::optional<QString>> read(QString key) override { co_return values.value(key); }
  Task<> write(QString key, QString value) override {
    begin(QStringLiteral("write ") + QString::fromStdString(Json::parse(value.toStdString())["token"].get<std::string>()));
    co_await appClock().delay(100ms);
    values.setValue(key, value);
    end();
  }
  Task<> remove(QString key) override {
    begin(QStringLiteral("remove"));
    co_await appClock().delay(30ms);
    values.removeValue(key);
    end();
  }

 private:
  void begin(const QString& what) {
    events << what;
    maxInFlight = std::max(maxInFlight, ++inFlight);
  }
  void end() {
    --inFlight;
    events << QStringLiteral("done");
  }
};

TEST(AuthStore, IsValidOnlyForAWellFormedTokenWhoseExpiryIsAhead) {
  test::VirtualTime time;
  const qint64 now = time.clock().nowSecs();
  struct Case {
    const char* name;
    QString token;
    bool valid;
  };
  const std::vector<Case> cases{
      {"expiry ahead", jwt(QByteArray(R"({"id":"u1","exp":)") + QByteArray::number(now + 60) + "}"), true},
      {"expiry as text", jwt(QByteArray(R"({"exp":")") + QByteArray::number(now + 60) + "\"}"), true},
      {"expiry now", jwt(QByteArray(R"({"exp":)") + QByteArray::number(now) + "}"), false},
      {"expired", jwt(QByteArray(R"({"exp":)") + QByteArray::number(now - 1) + "}"), false},
      {"no expiry", jwt(R"({"id":"u1"})"), false},
      {"payload not JSON", jwt("not json"), false},
      {"expiry ahead, payload nested too deep",
       jwt(QByteArray(R"({"exp":)") + QByteArray::number(now + 60) + R"(,"x":)" + QByteArray(100, '[') +
           QByteArray(100, ']') + "}"),
       false},
      {"payload not base64", QStringLiteral("a.%%%.c"), false},
      {"two parts", QStringLiteral("a.b"), false},
      {"empty", QString(), false},
  };
  for (const auto& c : cases) {
    AuthStore store;
    store.save(c.token, Json{{"id", "u1"}});
    EXPECT_EQ(store.isValid(), c.valid) << c.name;
  }
  AuthStore store;
  store.save(cases[0].token, Json{{"id", "u1"}});
  time.advance(61s);
  EXPECT_FALSE(store.isValid());
}

TEST(AuthStore, NotifiesEveryChange) {
  AuthStore store;
  int changes = 0;
  QObject::connect(&store, &AuthStore::changed, [&] { ++changes; });
  store.save(QStringLiteral("t"), Json{{"id", "u1"}});
  EXPECT_EQ(store.userId(), QStringLiteral("u1"));
  store.clear();
  EXPECT_FALSE(store.hasRecord());
  EXPECT_EQ(changes, 2);
}

TEST(AuthStore, SavesAndClearsReachStorageOneAfterAnotherInOrder) {
  test::VirtualTime time;
  auto storage = std::make_shared<SlowStorage>();
  auto client = runSync(createPbClient(storage, QStringLiteral("http://127.0.0.1:1")));
  auto& auth = client->authStore();
  auth.save(QStringLiteral("first"), Json{{"id", "u1"}});
  auth.clear();
  auth.save(QStringLiteral("second"), Json{{"id", "u2"}});
  bool persisted = false;
  test::spawn([&]() -> Task<> {
    co_await auth.whenPersisted();
    persisted = true;
  });
  for (int i = 0; i < 10 && !persisted; ++i) time.advance(50ms);
  EXPECT_TRUE(persisted);
  EXPECT_EQ(storage->events, (QStringList{"write first", "done", "remove", "done", "write second", "done"}));
  EXPECT_EQ(storage->maxInFlight, 1);
  const Json stored = Json::parse(storage->values.value(QString::fromLatin1(kPbAuthKey))->toStdString());
  EXPECT_EQ(stored, (Json{{"token", "second"}, {"model", {{"id", "u2"}}}}));
}

TEST(AuthStore, StoredAuthenticationIsRestoredAtCreation) {
  auto storage = std::make_shared<MemorySecureStorage>();
  storage->setValue(QString::fromLatin1(kPbAuthKey), QStringLiteral(R"({"token":"tok","model":{"id":"u7","name":"Ann"}})"));
  auto client = runSync(createPbClient(storage, QStringLiteral("http://127.0.0.1:1/")));
  EXPECT_EQ(client->authStore().token(), QStringLiteral("tok"));
  EXPECT_EQ(client->authStore().userId(), QStringLiteral("u7"));
  EXPECT_EQ(client->baseUrl(), QStringLiteral("http://127.0.0.1:1"));
}

TEST(AuthStore, StoredValueThatIsNotJsonStartsSignedOutAndIsOverwrittenAtSignIn) {
  for (const QString& stored : {QStringLiteral("not json {"), QStringLiteral("[1,2]"), QStringLiteral("\"text\""),
                                QString()}) {
    auto storage = std::make_shared<MemorySecureStorage>();
    storage->setValue(QString::fromLatin1(kPbAuthKey), stored);
    auto client = runSync(createPbClient(storage, QStringLiteral("http://127.0.0.1:1")));
    EXPECT_TRUE(client->authStore().token().isEmpty());
    EXPECT_FALSE(client->authStore().hasRecord());
    client->authStore().save(QStringLiteral("tok"), Json{{"id", "u1"}});
    runSync(client->authStore().whenPersisted());
    // Key order is part of the format: "token" first, then "model".
    EXPECT_EQ(storage->value(QString::fromLatin1(kPbAuthKey)), QStringLiteral(R"({"token":"tok","model":{"id":"u1"}})"));
  }
}

TEST(AuthStore, MissingPartsOfTheStoredObjectReadAsEmpty) {
  AuthStore onlyToken(QStringLiteral(R"({"token":"t"})"));
  EXPECT_EQ(onlyToken.token(), QStringLiteral("t"));
  EXPECT_FALSE(onlyToken.hasRecord());
  AuthStore wrongTypes(QStringLiteral(R"({"token":5,"model":"x"})"));
  EXPECT_TRUE(wrongTypes.token().isEmpty());
  EXPECT_FALSE(wrongTypes.hasRecord());
}

}  // namespace
