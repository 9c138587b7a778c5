#include "router_fixture.h"

#include "app/app_redirect.h"
#include "app/app_screens.h"
#include "core/constants/route_paths.h"
#include "core/router/navigator.h"
#include "core/services/onboarding_flag.h"
#include "core/utils/error.h"

#include <QPushButton>
#include <QWidget>

using namespace pm;
using namespace pm::test;

namespace {
RouteState at(const QString& path, const QString& matched) {
  RouteState s;
  s.location = s.path = path;
  s.matchedLocation = matched;
  return s;
}
}  // namespace

TEST(AppRedirect, SendsToSignInOnboardingOrHome) {
  struct Case {
    const char* path;
    bool signedIn, seen, running;
    std::optional<QString> expected;
  };
  const std::optional<QString> stay;
  const QString login = QStringLiteral("/login"), onboarding = QStringLiteral("/onboarding"),
                home = QStringLiteral("/home");
  const std::vector<Case> cases{
      {"/login", false, false, false, stay},
      {"/home", false, true, false, login},
      {"/settings", false, true, true, login},
      {"/settings", true, false, false, onboarding},
      {"/onboarding", true, false, false, stay},
      {"/onboarding/step", true, false, false, stay},
      {"/login", true, true, false, home},
      {"/onboarding", true, true, false, home},
      {"/home/study", true, true, false, stay},
      {"/settings", true, true, false, stay},
      {"/home/study", true, true, true, home},
      {"/settings/picker", true, true, true, home},
      {"/home", true, true, true, stay},
  };
  for (const Case& c : cases) {
    RedirectInputs in;
    in.signedIn = c.signedIn;
    in.timerRunning = c.running;
    in.onboardingSeen = [seen = c.seen] { return seen; };
    const QString path = QString::fromLatin1(c.path);
    EXPECT_EQ(appRedirect(at(path, path), in), c.expected) << c.path << " in:" << c.signedIn << " seen:" << c.seen
                                                           << " running:" << c.running;
  }
}

TEST(AppRedirect, JoinPathsHandTheCodeOverFirst) {
  QStringList codes;
  RedirectInputs in;
  in.handleCode = [&codes](const QString& code) { codes << code; };
  in.onboardingSeen = [] { return true; };
  RouteState withParam = at(QStringLiteral("/join/AB12CD"), QStringLiteral("/join/AB12CD"));
  withParam.pathParameters.insert(QStringLiteral("code"), QStringLiteral("AB12CD"));
  EXPECT_EQ(appRedirect(withParam, in), QStringLiteral("/login"));
  in.signedIn = true;
  EXPECT_EQ(appRedirect(at(QStringLiteral("/join/x/ZZ99"), QString()), in), QStringLiteral("/home"));
  EXPECT_EQ(codes, (QStringList{"AB12CD", "ZZ99"}));
}

class AppRouting : public RouterFixture {};

TEST_F(AppRouting, StartsSignedOutAtLoginAndStartsOverWhenTheUserArrives) {
  auto first = router();
  EXPECT_EQ(first->location(), QStringLiteral("/login"));
  // Keep it watched so the provider stays.
  auto watch = container->listen(appRouterProvider, [](const auto&) {});

  setOnboardingSeen(true);
  (*authEmit)(AppUser{QStringLiteral("u1"), {}, {}, {}});
  settle();
  auto second = router();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->location(), QStringLiteral("/home"));

  // Equal values again do not rebuild the router.
  (*authEmit)(AppUser{QStringLiteral("u1"), {}, {}, {}});
  settle();
  EXPECT_EQ(router(), second);

  (*authEmit)(std::nullopt);
  settle();
  EXPECT_EQ(router()->location(), QStringLiteral("/login"));
}

TEST_F(AppRouting, SignedInWithoutOnboardingLandsOnOnboardingUntilItIsFinished) {
  signedInAtStart = true;
  rebuildContainer();
  settle();
  auto watch = container->listen(appRouterProvider, [](const auto&) {});
  auto r = router();
  EXPECT_EQ(r->location(), QStringLiteral("/onboarding"));
  r->go(QStringLiteral("/settings"));
  EXPECT_EQ(r->location(), QStringLiteral("/onboarding"));
  setOnboardingSeen(true);  // the settings box signal re-runs the rule
  settle();
  EXPECT_EQ(r->location(), QStringLiteral("/home"));
  r->go(QStringLiteral("/login"));
  EXPECT_EQ(r->location(), QStringLiteral("/home"));
  r->go(QStringLiteral("/onboarding/anything"));
  EXPECT_EQ(r->location(), QStringLiteral("/home"));
}

TEST_F(AppRouting, JoinLinksPassTheCodeAndLandByTheSignedInState) {
  auto r = router();
  r->go(QStringLiteral("/join/K7P2QX"));
  EXPECT_EQ(r->location(), QStringLiteral("/login"));
  setOnboardingSeen(true);
  signedInAtStart = true;
  rebuildContainer();
  auto watch = container->listen(appRouterProvider, [](const auto&) {});
  settle();
  auto signedIn = router();
  signedIn->go(QStringLiteral("/join/M3N4B5"));
  EXPECT_EQ(signedIn->location(), QStringLiteral("/home"));
  EXPECT_EQ(codes, (QStringList{"K7P2QX", "M3N4B5"}));
}

TEST_F(AppRouting, ARunningTimerHoldsTheUserOnHome) {
  setOnboardingSeen(true);
  signedInAtStart = true;
  rebuildContainer();
  settle();
  auto watch = container->listen(appRouterProvider, [](const auto&) {});
  auto r = router();
  r->go(QStringLiteral("/home/study"));
  EXPECT_EQ(r->location(), QStringLiteral("/home/study"));
  setTimerRunning(true);
  settle();
  EXPECT_EQ(r->location(), QStringLiteral("/home"));
  r->go(QStringLiteral("/settings"));
  EXPECT_EQ(r->location(), QStringLiteral("/home"));
  r->push(QStringLiteral("/home/sleep"));
  EXPECT_EQ(r->location(), QStringLiteral("/home"));
  setTimerRunning(false);
  settle();
  r->go(QStringLiteral("/settings"));
  EXPECT_EQ(r->location(), QStringLiteral("/settings"));
}

TEST_F(AppRouting, ATimerRunningWhenTheRouterIsBuiltDoesNotHoldTheUser) {
  setOnboardingSeen(true);
  signedInAtStart = true;
  rebuildContainer();
  setTimerRunning(true);
  settle();
  auto watch = container->listen(appRouterProvider, [](const auto&) {});
  auto r = router();
  r->go(QStringLiteral("/home/study"));
  EXPECT_EQ(r->location(), QStringLiteral("/home/study"));
}

TEST_F(AppRouting, ASettingsWriteReRunsTheRuleWithoutMovingWhenNoneApplies) {
  setOnboardingSeen(true);
  signedInAtStart = true;
  rebuildContainer();
  settle();
  auto watch = container->listen(appRouterProvider, [](const auto&) {});
  auto r = router();
  r->go(QStringLiteral("/home/group/g1/member/u2"));
  int moves = 0;
  QObject::connect(r.get(), &AppRouter::locationChanged, [&moves] { ++moves; });
  store::settingsBox(boxes)->put(settings_keys::uiThemeMode, store::Value::integer(2));
  settle();
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(r->location(), QStringLiteral("/home/group/g1/member/u2"));
  EXPECT_EQ(r->state().param(QStringLiteral("groupId")), QStringLiteral("g1"));
  EXPECT_EQ(r->state().param(QStringLiteral("userId")), QStringLiteral("u2"));
  EXPECT_EQ(r->shellStack(), (QStringList{"/home", "/home/group/g1", "/home/group/g1/member/u2"}));
}

TEST(AppScreens, EveryPathHasItsPageAndAScreenForAnUnknownPathFailsLoudly) {
  namespace p = route_paths;
  EXPECT_EQ(appRoutePatterns(),
            (QStringList{p::login, p::onboarding, p::home, p::study, p::studyPlan, p::sleep, p::sport, p::screenTime,
                         p::screenTimeCategories, p::group, p::groupMember, p::settings, p::settingsPicker}));
  const PageBuilder page = [](const RouteState&) { return new QWidget; };
  for (const QString& wrong : {QStringLiteral("/home/studies"), QStringLiteral("/join/:code"), QStringLiteral("home"),
                               QStringLiteral("/home/group/:id")}) {
    EXPECT_THROW(registerAppScreen(wrong, page), Error) << wrong.toStdString();
  }
}

TEST_F(AppRouting, ARegisteredScreenReplacesThePlaceholder) {
  setOnboardingSeen(true);
  signedInAtStart = true;
  rebuildContainer();
  settle();
  registerAppScreen(route_paths::group, [](const RouteState& state) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("group ") + state.param(QStringLiteral("groupId")));
    return page;
  });
  auto watch = container->listen(appRouterProvider, [](const auto&) {});
  auto r = router();
  QWidget* root = r->rootNavigator();
  r->go(QStringLiteral("/home/group/g7"));
  EXPECT_NE(root->findChild<QWidget*>(QStringLiteral("group g7")), nullptr);
  clearRouteScreens();
}

TEST(AppRoutes, InitialRouteFromTheStartLinks) {
  const auto route = [](const QStringList& links) {
    QList<QUrl> urls;
    for (const QString& link : links) urls.append(QUrl(link));
    return initialRouteFromLinks(urls);
  };
  EXPECT_EQ(route({"pellmoor://settings/picker"}), QStringLiteral("/settings/picker"));
  EXPECT_EQ(route({"pellmoor://home"}), QStringLiteral("/home"));
  // Invitations belong to the deep-link service; the next app link still names the route.
  EXPECT_EQ(route({"pellmoor://join/ABC", "pellmoor://home/sleep"}), QStringLiteral("/home/sleep"));
  EXPECT_EQ(route({"https://example.org/home"}), QString());
  EXPECT_EQ(route({"pellmoor://home/../settings"}), QString());
  EXPECT_EQ(route({"pellmoor://settings/picker?x=1"}), QStringLiteral("/settings/picker"));
  EXPECT_EQ(route({}), QString());
}
