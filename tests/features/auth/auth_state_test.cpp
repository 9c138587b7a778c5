#include "features/auth/application/auth_state_provider.h"

#include "core/services/pb_client.h"
#include "features/auth/data/auth_repository.h"
#include "support/test_token.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace pm;

namespace {

// A well-formed token whose "exp" lies `seconds` ahead (the signature is the server's business).
QString tokenExpiringIn(qint64 seconds) {
  return test::unsignedToken(QStringLiteral("u1"), appClock().nowSecs() + seconds);
}

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(AuthState, FollowsTheClientsAuthStore) {
  const Json record = {{"id", "u1"}, {"email", "ada@example.org"}, {"name", ""}, {"avatar", ""}};
  auto client = std::make_shared<PocketBase>(
      QStringLiteral("http://127.0.0.1:9"),
      std::make_unique<AuthStore>(AuthStore::serialize(tokenExpiringIn(3600), record)));
  ProviderContainer container({pbClientProvider.overrideWithValue(client)});
  std::vector<std::optional<AppUser>> seen;
  auto sub = container.listen(authStateProvider, [&seen](const AsyncValue<std::optional<AppUser>>& v) {
    if (!v.isLoading()) seen.push_back(currentAuthUser(v));
  });
  settle();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_TRUE(seen[0]);
  EXPECT_EQ(seen[0]->id, QStringLiteral("u1"));
  EXPECT_EQ(seen[0]->displayName(), QStringLiteral("ada"));
  EXPECT_TRUE(isSignedIn(container.read(authStateProvider)));

  client->authStore().clear();
  settle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[1]);
  EXPECT_FALSE(isSignedIn(container.read(authStateProvider)));
}

TEST(AuthState, AnExpiredOrMissingTokenIsSignedOut) {
  const Json record = {{"id", "u1"}, {"email", "ada@example.org"}};
  for (const QString& stored : {QString(), AuthStore::serialize(tokenExpiringIn(-60), record)}) {
    auto client =
        std::make_shared<PocketBase>(QStringLiteral("http://127.0.0.1:9"), std::make_unique<AuthStore>(stored));
    ProviderContainer container({pbClientProvider.overrideWithValue(client)});
    std::vector<std::optional<AppUser>> seen;
    auto sub = container.listen(authStateProvider, [&seen](const AsyncValue<std::optional<AppUser>>& v) {
      if (!v.isLoading()) seen.push_back(currentAuthUser(v));
    });
    settle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0]);
    EXPECT_FALSE(AuthRepository(client).currentUser());
  }
}

TEST(AppUser, DisplayNameAndInitial) {
  struct Case {
    const char* name;
    const char* email;
    const char* shown;
    const char* initial;
  };
  const Case cases[] = {
      {"zoë", "z@example.org", "zoë", "Z"},
      {"", "ada.l@example.org", "ada.l", "A"},
      {"", "no-at-sign", "no-at-sign", "N"},
      {"", "", "", "?"},
      {"\xF0\x90\x90\xB8ra", "", "\xF0\x90\x90\xB8ra", "\xF0\x90\x90\x90"},  // one character, two code units
  };
  for (const Case& c : cases) {
    AppUser user;
    user.name = QString::fromUtf8(c.name);
    user.email = QString::fromUtf8(c.email);
    EXPECT_EQ(user.displayName(), QString::fromUtf8(c.shown)) << c.email;
    EXPECT_EQ(user.initial(), QString::fromUtf8(c.initial)) << c.email;
  }
}
