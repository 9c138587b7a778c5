#include "app/app_routes.h"

#include "app/adaptive_shell.h"
#include "app/app_redirect.h"
#include "core/services/onboarding_flag.h"
#include "core/store/settings_keys.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/timer/application/timer_running.h"

#include <QPointer>

namespace pm {

namespace {
QString& platformInitialRoute() {
  static QString route;
  return route;
}
}  // namespace

void setPlatformInitialRoute(const QString& route) { platformInitialRoute() = route; }

std::vector<RouteDef> appRoutes(ShellBuilder shell) {
  return {
      RouteDef::page(QStringLiteral("/login"), QStringLiteral("LoginScreen")),
      RouteDef::page(QStringLiteral("/onboarding"), QStringLiteral("OnboardingScreen")),
      RouteDef::redirecting(QStringLiteral("/join/:code"), [](const RouteState&) { return QStringLiteral("/home"); }),
      RouteDef::shellRoute(
          std::move(shell),
          {RouteDef::page(
              QStringLiteral("/home"), QStringLiteral("HomeScreen"),
              {RouteDef::page(QStringLiteral("study"), QStringLiteral("StudyCategoryDetail"),
                              {RouteDef::page(QStringLiteral("plan"), QStringLiteral("StudyPlanScreen"))}),
               RouteDef::page(QStringLiteral("sleep"), QStringLiteral("SleepCategoryDetail")),
               RouteDef::page(QStringLiteral("sport"), QStringLiteral("SportCategoryDetail")),
               RouteDef::page(QStringLiteral("screen-time"), QStringLiteral("ScreenTimeCategoryDetail"),
                              {RouteDef::page(QStringLiteral("categories"), QStringLiteral("AppCategoryScreen"))}),
               RouteDef::page(QStringLiteral("group/:groupId"), QStringLiteral("GroupDetailScreen"),
                              {RouteDef::page(QStringLiteral("member/:userId"),
                                              QStringLiteral("MemberProfileScreen"))})})}),
      RouteDef::page(QStringLiteral("/settings"), QStringLiteral("SettingsScreen"),
                     {RouteDef::page(QStringLiteral("picker"), QStringLiteral("AppPickerScreen"))}),
  };
}

const Provider<std::function<void(const QString&)>> joinCodeHandlerProvider{
    [](Ref&) { return std::function<void(const QString&)>([](const QString&) {}); },
    {.name = "joinCodeHandlerProvider"}};

std::shared_ptr<AppRouter> appRouter(Ref& ref, bool signedIn, const QString& initialRoute) {
  auto timerRunning = std::make_shared<bool>(false);
  auto handleCode = ref.read(joinCodeHandlerProvider);

  AppRouter::Config config;
  config.routes = appRoutes([](AppRouter& router, QWidget* navigator) { return new AdaptiveShell(router, navigator); });
  config.initialLocation =
      initialRoute.isEmpty() || initialRoute == QStringLiteral("/") ? QStringLiteral("/home") : initialRoute;
  config.redirectLimit = 5;
  config.redirect = [signedIn, timerRunning, handleCode](const RouteState& state) {
    RedirectInputs inputs;
    inputs.signedIn = signedIn;
    inputs.timerRunning = *timerRunning;
    inputs.onboardingSeen = [] { return OnboardingFlag::seen(); };
    inputs.handleCode = handleCode;
    return appRedirect(state, inputs);
  };
  auto router = std::make_shared<AppRouter>(std::move(config));

  // Refresh once per event-loop turn however many signals arrived.
  QPointer<AppRouter> target = router.get();
  auto pending = std::make_shared<bool>(false);
  auto scheduleRefresh = [target, pending] {
    if (*pending || !target) return;
    *pending = true;
    QMetaObject::invokeMethod(
        target.data(),
        [target, pending] {
          *pending = false;
          if (target) target->refresh();
        },
        Qt::QueuedConnection);
  };
  auto settingsSubscription =
      std::make_shared<store::BoxSubscription>(store::settingsBox()->listen([scheduleRefresh](const store::BoxEvent&) {
        scheduleRefresh();
      }));
  ref.listen(timerRunningProvider, [timerRunning, scheduleRefresh](bool running) {
    *timerRunning = running;
    scheduleRefresh();
  });
  ref.onDispose([settingsSubscription, timerRunning] {
    settingsSubscription->reset();
    *timerRunning = false;
  });
  return router;
}

const Provider<std::shared_ptr<AppRouter>> appRouterProvider{
    [](Ref& ref) {
      const bool signedIn = ref.watch(authStateProvider.select(&isSignedIn));
      return appRouter(ref, signedIn, platformInitialRoute());
    },
    {.name = "appRouterProvider", .autoDispose = true}};

}  // namespace pm
