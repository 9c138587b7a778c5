// Invitation links: the code in a link, and its resolution into a pending invitation.
#include "core/services/pb_client.h"
#include "core/services/preferences_store.h"
#include "features/group/application/deep_link_service.h"
#include "features/timer/timer_fixture.h"
#include "group_server_fixture.h"
#include "platform/app_links.h"
#include "platform/method_channel.h"

namespace pm::test {
namespace {

TEST(DeepLinks, TheCodeOfALink) {
  const QString tooLong = QStringLiteral("https://pellmoor.example/") + QString(4070, QLatin1Char('a')) +
                          QStringLiteral("/join/ABC234");
  const std::pair<QString, std::optional<QString>> cases[] = {
      {QStringLiteral("pellmoor://join/abc234"),
       QStringLiteral("abc234")},  // as received; resolving upper-cases it
      {QStringLiteral("pellmoor://join"), std::nullopt},
      {QStringLiteral("pellmoor://join/"), std::nullopt},
      {QStringLiteral("pellmoor://JOIN/abc234"),
       QStringLiteral("abc234")},  // the parser lower-cases the host
      {QStringLiteral("pellmoor://other/abc234"), std::nullopt},
      {QStringLiteral("pellmoor://other/join/abc234"), QStringLiteral("abc234")},
      {QStringLiteral("https://pellmoor.example/join/ABC234"), QStringLiteral("ABC234")},
      {QStringLiteral("https://pellmoor.example/x/join/ABC234"), QStringLiteral("ABC234")},
      {QStringLiteral("https://pellmoor.example/join"), std::nullopt},
      {QStringLiteral("https://pellmoor.example/join/ABC234/more"), std::nullopt},
      {QStringLiteral("http://pellmoor.example/join/ABC234"), std::nullopt},
      {QStringLiteral("ftp://pellmoor.example/join/ABC234"), std::nullopt},
      {QStringLiteral("file:///tmp/join/ABC234"), std::nullopt},
      {tooLong, std::nullopt},
      {QStringLiteral("https://pellmoor.example/") + QString(4000, QLatin1Char('a')) +
           QStringLiteral("/join/ABC234"),
       QStringLiteral("ABC234")},
  };
  for (const auto& [link, code] : cases)
    EXPECT_EQ(DeepLinkService::codeFromLink(QUrl(link)), code) << link.left(80).toStdString();
}

class DeepLinkTest : public GroupServerTest {
 protected:
  ProviderContainer& containerOf(const GroupUser& user, std::vector<Override> more = {}) {
    more.push_back(pbClientProvider.overrideWithValue(user.pb));
    more.push_back(preferencesStoreProvider.overrideWithValue(preferences));
    containers.push_back(std::make_unique<ProviderContainer>(std::move(more)));
    return *containers.back();
  }
  void TearDown() override {
    containers.clear();
    GroupServerTest::TearDown();
  }
  std::optional<QString> stored() const {
    return preferences->text(QString::fromLatin1(DeepLinkService::kPendingCodeKey));
  }

  std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
  std::vector<std::unique_ptr<ProviderContainer>> containers;
};

TEST_F(DeepLinkTest, WhatIsNotAnInvitationCodeGoesNoFurther) {
  ProviderContainer& out = containerOf(guest());
  DeepLinkService service(out);
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("ABC2I4"), QStringLiteral("ABC2I4")},    // I is not in the alphabet
      {QStringLiteral("ABC2345"), QStringLiteral("ABC2345")},  // 7 characters
      {QStringLiteral("ABC23"), QStringLiteral("ABC23")},
      {QStringLiteral("AB\nC\x01"
                      "234"),
       QStringLiteral("ABC234")},  // control characters are not logged
      {QString(100, QLatin1Char('Z')), QString(64, QLatin1Char('Z'))},
  };
  for (const auto& [code, logged] : cases) {
    LogCapture log;
    service.handleCode(code);
    EXPECT_TRUE(log.contains(QStringLiteral("[deeplink] no group for code ") + logged)) << code.toStdString();
    EXPECT_FALSE(stored()) << code.toStdString();
  }
  // A stored code is checked again before it is sent.
  ProviderContainer& in = containerOf(signIn("ann@example.com", "Ann"));
  preferences->setText(QString::fromLatin1(DeepLinkService::kPendingCodeKey), QStringLiteral("x\" || 1=1"));
  server.resetCounters();
  LogCapture log;
  DeepLinkService(in).onLoggedIn();
  QCoreApplication::processEvents();
  EXPECT_TRUE(log.contains(QStringLiteral("[deeplink] no group for code x\" || 1=1")));
  EXPECT_FALSE(stored());
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(DeepLinkTest, BobsLinkResolvesAnnsGroupAfterHisSignInOnce) {
  const GroupUser ann = signIn("ann@example.com", "Ann");
  const GroupUser bob = signIn("bob@example.com", "Bob");
  const QString group = putGroup(QStringLiteral("grp000000000001"), ann, "ABC234");

  // Signed out: the code waits on the device, nothing is asked; a later link replaces it.
  ProviderContainer& out = containerOf(guest());
  DeepLinkService waiting(out);
  server.resetCounters();
  waiting.handleCode(QStringLiteral("ZZZ999"));
  waiting.handleCode(QStringLiteral(" abc234 "));
  EXPECT_EQ(stored(), QStringLiteral(" abc234 "));
  EXPECT_EQ(server.requestCount(), 0);

  // Bob signs in: the provider takes the code up once however many sign-in events follow.
  ProviderContainer& b = containerOf(bob);
  auto service = b.read(deepLinkServiceProvider);
  EXPECT_FALSE(stored());
  service->onLoggedIn();
  ASSERT_TRUE(waitUntil([&] { return b.read(pendingInviteStateProvider).has_value(); }));
  EXPECT_EQ(b.read(pendingInviteStateProvider)->group.id, group);
  EXPECT_FALSE(b.read(pendingInviteStateProvider)->alreadyMember);
  b.notifier(pendingInviteStateProvider).clear();
  waitUntil([] { return false; }, 300);
  EXPECT_FALSE(b.read(pendingInviteStateProvider));

  // After joining, the same link finds him a member.
  ASSERT_TRUE(runSync(bob.repo->joinById(group, QStringLiteral("ABC234"))));
  service->handleCode(QStringLiteral("abc234"));
  ASSERT_TRUE(waitUntil([&] { return b.read(pendingInviteStateProvider).has_value(); }));
  EXPECT_TRUE(b.read(pendingInviteStateProvider)->alreadyMember);

  // An unknown code is logged as received.
  LogCapture log;
  runSync(service->resolve(QStringLiteral(" zzz999")));
  EXPECT_TRUE(log.contains(QStringLiteral("[deeplink] no group for code  zzz999")));
}

TEST_F(DeepLinkTest, LinksQueuedBeforeStartAndLaterOnesAreHandled) {
  ProviderContainer& out = containerOf(guest());
  DeepLinkService service(out);
  AppLinks::instance().takePending();
  AppLinks::instance().receive(QUrl(QStringLiteral("pellmoor://join/AAA222")));
  service.start();
  EXPECT_EQ(stored(), QStringLiteral("AAA222"));
  AppLinks::instance().receive(QUrl(QStringLiteral("https://pellmoor.example/join/BBB333")));
  EXPECT_EQ(stored(), QStringLiteral("BBB333"));
  AppLinks::instance().receive(QUrl(QStringLiteral("http://pellmoor.example/join/CCC444")));
  EXPECT_EQ(stored(), QStringLiteral("BBB333"));
}

TEST_F(DeepLinkTest, ARunningTimerStopsBeforeTheInvitationShows) {
  const GroupUser ann = signIn("ann@example.com", "Ann");
  putGroup(QStringLiteral("grp000000000001"), ann, "ABC234");
  CallLog calls;
  auto sessions = std::make_shared<FakeSessionRepository>(calls);
  ProviderContainer& a =
      containerOf(ann, {sessionRepositoryProvider.overrideWithValue(sessions),
                        locationServiceProvider.overrideWithValue(std::make_shared<FakeLocation>(calls)),
                        categorySettingsRepositoryProvider.overrideWithValue(
                            std::make_shared<CategorySettingsRepository>(nullptr))});
  MethodChannel::setHandler(kMenuBarChannel,
                            [](const QString&, const QVariant&) -> Task<QVariant> { co_return {}; });
  MethodChannel::setHandler(kScreenTimeChannel,
                            [](const QString&, const QVariant&) -> Task<QVariant> { co_return {}; });
  a.notifier(timerProvider).start();
  ASSERT_EQ(a.read(timerProvider).status, TimerStatus::running);

  std::optional<TimerStatus> atInvite;
  auto sub = a.listen(pendingInviteStateProvider, [&](const std::optional<PendingInvite>& invite) {
    if (invite) atInvite = a.read(timerProvider).status;
  });
  DeepLinkService service(a);
  service.handleCode(QStringLiteral("abc234"));
  ASSERT_TRUE(waitUntil([&] { return atInvite.has_value(); }));
  EXPECT_NE(*atInvite, TimerStatus::running);
  sub.close();
  MethodChannel::setHandler(kMenuBarChannel, {});
  MethodChannel::setHandler(kScreenTimeChannel, {});
}

}  // namespace
}  // namespace pm::test
