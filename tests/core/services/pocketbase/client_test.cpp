#include "core/services/pb_client.h"
#include "core/services/pocketbase/pocketbase.h"
#include "async_util.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace pm;

namespace {

// Port 1 on loopback: nothing listens there, so every call fails at the network level.
const QString kClosedPort = QStringLiteral("http://127.0.0.1:1");

TEST(PocketBaseClient, RequestsCarryTheLanguageTheRawTokenAndTheNgrokHeader) {
  auto storage = std::make_shared<MemorySecureStorage>();
  auto plain = runSync(createPbClient(storage, kClosedPort));
  QNetworkRequest guest = plain->buildRequest(QStringLiteral("/api/health"));
  EXPECT_EQ(guest.url().toString(), QStringLiteral("http://127.0.0.1:1/api/health"));
  EXPECT_EQ(guest.rawHeader("Accept-Language"), QByteArray("en-US"));
  EXPECT_FALSE(guest.hasRawHeader("Authorization"));
  EXPECT_FALSE(guest.hasRawHeader("ngrok-skip-browser-warning"));

  plain->authStore().save(QStringLiteral("tok.en.x"), Json{{"id", "u1"}});
  QNetworkRequest signedIn = plain->buildRequest(QStringLiteral("/api/collections/topics/records"),
                                                 {{QStringLiteral("filter"), QStringLiteral("user = \"a b&c\"")}});
  EXPECT_EQ(signedIn.rawHeader("Authorization"), QByteArray("tok.en.x"));
  EXPECT_EQ(signedIn.url().toEncoded(),
            QByteArray("http://127.0.0.1:1/api/collections/topics/records?filter=user%20%3D%20%22a%20b%26c%22"));

  auto tunnelled = runSync(createPbClient(storage, QStringLiteral("https://abc.ngrok-free.app")));
  EXPECT_EQ(tunnelled->buildRequest(QStringLiteral("/api/realtime")).rawHeader("ngrok-skip-browser-warning"),
            QByteArray("1"));
}

TEST(PocketBaseClient, NetworkFailuresAreStatusZeroAndNeverCarryTheToken) {
  PocketBase pb(kClosedPort);
  pb.authStore().save(QStringLiteral("secret-token-value"), Json{{"id", "u1"}});
  try {
    runSync(pb.collection(QStringLiteral("topics")).getOne(QStringLiteral("abc")));
    FAIL() << "expected a failure";
  } catch (const ClientResponseError& error) {
    EXPECT_EQ(error.status(), 0);
    EXPECT_FALSE(error.isAbort());
    EXPECT_FALSE(error.message().contains(QStringLiteral("secret-token-value")));
  }
  try {
    runSync(pb.collection(QStringLiteral("topics")).getOne(QString()));
    FAIL() << "expected a failure";
  } catch (const ClientResponseError& error) {
    EXPECT_EQ(error.status(), 404);
  }
}

TEST(PocketBaseClient, FileAddressesAreEmptyWithoutAFileNameAndEncodedOtherwise) {
  PocketBase pb(QStringLiteral("http://host:8090/"));
  const Json user{{"id", "u1"}, {"collectionId", "_pb_users_"}, {"collectionName", "users"}};
  EXPECT_EQ(pb.fileUrl(user, QString()), QString());
  EXPECT_EQ(pb.fileUrl(Json{{"collectionName", "users"}}, QStringLiteral("a.png")), QString());
  EXPECT_EQ(pb.fileUrl(user, QStringLiteral("my pic#1.png")),
            QStringLiteral("http://host:8090/api/files/_pb_users_/u1/my%20pic%231.png"));
  EXPECT_EQ(pb.fileUrl(Json{{"id", "u1"}, {"collectionName", "users"}}, QStringLiteral("a.png"),
                       {{QStringLiteral("thumb"), QStringLiteral("100x100")}}),
            QStringLiteral("http://host:8090/api/files/users/u1/a.png?thumb=100x100"));
}

TEST(RealtimeService, SubscriptionKeysCarryTheOptionsAsEncodedJson) {
  EXPECT_EQ(RealtimeService::subscriptionKey(QStringLiteral("sessions/*"), {}), QStringLiteral("sessions/*"));
  SubscribeOptions options;
  options.filter = QStringLiteral("user = \"u1\"");
  EXPECT_EQ(RealtimeService::subscriptionKey(QStringLiteral("sessions/*"), options),
            QStringLiteral("sessions/*?options=%7B%22query%22%3A%7B%22filter%22%3A%22user%20%3D%20%5C%22u1%5C%22%22%7D%7D"));
}

TEST(OAuth2, TheStateOfTheProviderAddressIsReplacedAndEveryParameterReencoded) {
  const QString authUrl = QStringLiteral(
      "https://accounts.example.com/auth?client_id=abc&code_challenge=x-y_z&state=SERVERSTATE&scope=openid+email&"
      "redirect_uri=");
  EXPECT_EQ(replaceQueryParams(authUrl + QStringLiteral("http://127.0.0.1:8090/api/oauth2-redirect"),
                               {{QStringLiteral("state"), QStringLiteral("client123")}}),
            QStringLiteral("https://accounts.example.com/auth?client_id=abc&code_challenge=x-y_z&state=client123&"
                           "scope=openid%20email&redirect_uri=http%3A%2F%2F127.0.0.1%3A8090%2Fapi%2Foauth2-redirect"));
}

}  // namespace

namespace {

TEST(PbClientProvider, FailsUntilTheRootScopeOverridesIt) {
  ProviderContainer unset;
  try {
    unset.read(pbClientProvider);
    FAIL() << "expected a failure";
  } catch (const Error& error) {
    EXPECT_TRUE(error.message().contains(QStringLiteral("override")));
  }
  auto client = std::make_shared<PocketBase>(kClosedPort);
  ProviderContainer root({pbClientProvider.overrideWithValue(client)});
  EXPECT_EQ(root.read(pbClientProvider).get(), client.get());
}

}  // namespace
