#include "app/app_routes.h"

#include "app/adaptive_shell.h"
#include "app/app_redirect.h"
#include "core/constants/route_paths.h"
#include "core/services/onboarding_flag.h"
#include "core/store/settings_keys.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/deep_link_service.h"
#include "features/timer/application/timer_running.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace pm {

namespace {
QString& platformInitialRoute() {
  static QString route;
  return route;
}

// A child route's own path: the full path below its parent's ("/home/study" under "/home": "study").
QString below(QLatin1String full, QLatin1String parent) {
  Q_ASSERT(full.startsWith(parent) && full.size() > parent.size() && full[parent.size()] == QLatin1Char('/'));
  return QString(full.mid(parent.size() + 1));
}
}  // namespace

void setPlatformInitialRoute(const QString& route) { platformInitialRoute() = route; }

QString initialRouteFromLinks(const QList<QUrl>& links) {
  static const QRegularExpression routeShape(QStringLiteral("^(/[A-Za-z0-9_-]+)+$"));
  for (const QUrl& link : links) {
    if (link.scheme() != QStringLiteral("pellmoor")) continue;
    const QString route = QLatin1Char('/') + link.host() + link.path();
    if (route.startsWith(QStringLiteral("/join/")) || route == QStringLiteral("/join")) continue;
    if (routeShape.match(route).hasMatch()) return route;
  }
  return {};
}

std::vector<RouteDef> appRoutes(ShellBuilder shell) {
  namespace p = route_paths;
  return {
      RouteDef::page(p::login, QStringLiteral("LoginScreen")),
      RouteDef::page(p::onboarding, QStringLiteral("OnboardingScreen")),
      RouteDef::redirecting(p::join, [](const RouteState&) { return QString(p::home); }),
      RouteDef::shellRoute(
          std::move(shell),
          {RouteDef::page(
              p::home, QStringLiteral("HomeScreen"),
              {RouteDef::page(below(p::study, p::home), QStringLiteral("StudyCategoryDetail"),
                              {RouteDef::page(below(p::studyPlan, p::study), QStringLiteral("StudyPlanScreen"))}),
               RouteDef::page(below(p::sleep, p::home), QStringLiteral("SleepCategoryDetail")),
               RouteDef::page(below(p::sport, p::home), QStringLiteral("SportCategoryDetail")),
               RouteDef::page(below(p::screenTime, p::home), QStringLiteral("ScreenTimeCategoryDetail"),
                              {RouteDef::page(below(p::screenTimeCategories, p::screenTime),
                                              QStringLiteral("AppCategoryScreen"))}),
               RouteDef::page(below(p::group, p::home), QStringLiteral("GroupDetailScreen"),
                              {RouteDef::page(below(p::groupMember, p::group),
                                              QStringLiteral("MemberProfileScreen"))})})}),
      RouteDef::page(p::settings, QStringLiteral("SettingsScreen"),
                     {RouteDef::page(below(p::settingsPicker, p::settings), QStringLiteral("AppPickerScreen"))}),
  };
}

const Provider<std::function<void(const QString&)>> joinCodeHandlerProvider{
    [](Ref& ref) {
      // The service is made on the first code only: a router without links needs no backend client.
      ProviderContainer* container = &ref.container();
      return std::function<void(const QString&)>(
          [container](const QString& code) { container->read(deepLinkServiceProvider)->handleCode(code); });
    },
    {.name = "joinCodeHandlerProvider"}};

std::shared_ptr<AppRouter> appRouter(Ref& ref, bool signedIn, const QString& initialRoute) {
  auto timerRunning = std::make_shared<bool>(false);
  auto handleCode = ref.read(joinCodeHandlerProvider);

  AppRouter::Config config;
  config.routes = appRoutes([](AppRouter& router, QWidget* navigator) { return new AdaptiveShell(router, navigator); });
  config.initialLocation =
      initialRoute.isEmpty() || initialRoute == QStringLiteral("/") ? QString(route_paths::home) : initialRoute;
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

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<AppRouter>);
const Provider<std::shared_ptr<AppRouter>> appRouterProvider{
    [](Ref& ref) {
      const bool signedIn = ref.watch(authStateProvider.select(&isSignedIn));
      return appRouter(ref, signedIn, platformInitialRoute());
    },
    {.name = "appRouterProvider", .autoDispose = true}};

}  // namespace pm
