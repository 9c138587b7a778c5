// Invitation links: the code in a link, and its resolution into a pending invitation.
#include "core/services/pb_client.h"
#include "core/store/settings_keys.h"
#include "features/group/application/deep_link_service.h"
#include "group_server_fixture.h"

namespace pm::test {
namespace {

TEST(DeepLinks, TheCodeOfALink) {
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"pellmoor://join/abc234", QStringLiteral("abc234")},  // as received; resolving upper-cases it
      {"pellmoor://join", std::nullopt},
      {"pellmoor://join/", std::nullopt},
      {"pellmoor://other/abc234", std::nullopt},
      {"https://pellmoor.example/join/ABC234", QStringLiteral("ABC234")},
      {"https://pellmoor.example/x/join/ABC234", QStringLiteral("ABC234")},
      {"https://pellmoor.example/join", std::nullopt},
      {"https://pellmoor.example/join/ABC234/more", std::nullopt},
  };
  for (const auto& [link, code] : cases)
    EXPECT_EQ(DeepLinkService::codeFromLink(QUrl(QString::fromUtf8(link))), code) << link;
}

class DeepLinkTest : public GroupServerTest {
 protected:
  ProviderContainer& containerOf(const GroupUser& user) {
    containers.push_back(std::make_unique<ProviderContainer>(
        std::vector<Override>{pbClientProvider.overrideWithValue(user.pb)}));
    return *containers.back();
  }
  void TearDown() override {
    containers.clear();
    GroupServerTest::TearDown();
  }
  std::vector<std::unique_ptr<ProviderContainer>> containers;
};

TEST_F(DeepLinkTest, ResolvesNowOrAfterTheNextSignIn) {
  const GroupUser ann = signIn("ann@example.com", "Ann");
  const GroupUser bob = signIn("bob@example.com", "Bob");
  const QString group = putGroup(QStringLiteral("grp000000000001"), ann, "ABC234");
  const QString key = QString::fromLatin1(DeepLinkService::kPendingCodeKey);

  // Signed out: the code waits on the device, nothing is asked.
  ProviderContainer& out = containerOf(guest());
  DeepLinkService waiting(out);
  server.resetCounters();
  waiting.handleCode(QStringLiteral(" abc234 "));
  EXPECT_EQ(store::settingsText(*store::settingsBox(), key), QStringLiteral(" abc234 "));
  EXPECT_EQ(server.requestCount(), 0);

  // After Bob signs in the code is taken up once; he is not a member yet.
  ProviderContainer& b = containerOf(bob);
  DeepLinkService afterSignIn(b);
  afterSignIn.onLoggedIn();
  EXPECT_FALSE(store::settingsText(*store::settingsBox(), key));
  ASSERT_TRUE(waitUntil([&] { return b.read(pendingInviteStateProvider).has_value(); }));
  EXPECT_EQ(b.read(pendingInviteStateProvider)->group.id, group);
  EXPECT_FALSE(b.read(pendingInviteStateProvider)->alreadyMember);
  b.notifier(pendingInviteStateProvider).clear();
  EXPECT_FALSE(b.read(pendingInviteStateProvider));

  // Signed in: resolved at once; the creator is a member. An unknown code only logs.
  ProviderContainer& a = containerOf(ann);
  DeepLinkService now(a);
  LogCapture log;
  runSync(now.resolve(QStringLiteral("zzzzzz")));
  EXPECT_TRUE(log.contains(QStringLiteral("[deeplink] no group for code zzzzzz")));
  now.handleCode(QStringLiteral("abc234"));
  ASSERT_TRUE(waitUntil([&] { return a.read(pendingInviteStateProvider).has_value(); }));
  EXPECT_TRUE(a.read(pendingInviteStateProvider)->alreadyMember);
}

}  // namespace
}  // namespace pm::test
