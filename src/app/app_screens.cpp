#include "app/app_screens.h"

#include "app/app_routes.h"
#include "core/constants/route_paths.h"
#include "core/di/provider_container.h"
#include "core/router/app_router.h"
#include "core/utils/error.h"
#include "features/auth/presentation/login_screen.h"
#include "features/group/presentation/group_screen.h"
#include "features/group/presentation/member_profile_screen.h"
#include "features/home/presentation/home_screen.h"
#include "features/onboarding/presentation/onboarding_screen.h"
#include "features/planning/presentation/study_plan_screen.h"
#include "features/screen_time/presentation/app_picker_screen.h"
#include "features/screen_time/presentation/app_rules_list.h"
#include "features/screen_time/presentation/screen_time_category_detail.h"
#include "features/screen_time/presentation/sleep_category_detail.h"
#include "features/settings/presentation/locations_tile.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/stats/presentation/study_category_detail.h"
#include "features/sport/presentation/sport_category_detail.h"

namespace pm {

namespace {
void collectPages(const std::vector<RouteDef>& routes, const QString& prefix, QStringList& out) {
  for (const RouteDef& route : routes) {
    if (route.shell) {
      collectPages(route.routes, prefix, out);
      continue;
    }
    // Joined as the router keys its screens: the parent's pattern, "/", the route's own segments.
    const QString pattern =
        prefix + QLatin1Char('/') + route.path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    if (!route.screenName.isEmpty()) out << pattern;
    collectPages(route.routes, pattern, out);
  }
}
}  // namespace

QStringList appRoutePatterns() {
  QStringList patterns;
  // Walked only: a shell that builds nothing stands in for the real one.
  collectPages(appRoutes([](AppRouter&, QWidget*) -> QWidget* { return nullptr; }), QString(), patterns);
  return patterns;
}

void registerAppScreen(const QString& routePattern, PageBuilder builder) {
  static const QStringList patterns = appRoutePatterns();
  if (!patterns.contains(routePattern))
    throw Error(QStringLiteral("No page in the route table for the screen path ") + routePattern);
  setRouteScreen(routePattern, std::move(builder));
}

void registerAppScreens() {
  registerAppScreen(QString(route_paths::login), [](const RouteState&) { return new LoginScreen; });
  registerAppScreen(QString(route_paths::onboarding), [](const RouteState&) {
    return new OnboardingScreen(rootContainer().read(appRouterProvider).get());
  });
  registerAppScreen(QString(route_paths::home), [](const RouteState&) {
    // The page lives in this router's navigator, so the router outlives it.
    return new HomeScreen(rootContainer().read(appRouterProvider).get());
  });
  registerAppScreen(QString(route_paths::screenTime), [](const RouteState&) {
    // "Manage categories" opens the rules screen in this router's navigator.
    std::weak_ptr<AppRouter> router = rootContainer().read(appRouterProvider);
    return new ScreenTimeCategoryDetail([router] {
      if (auto r = router.lock()) r->push(QString(route_paths::screenTimeCategories));
    });
  });
  registerAppScreen(QString(route_paths::screenTimeCategories),
                    [](const RouteState&) { return new AppCategoryScreen; });
  // A member of the selected group; the route's group id is not used.
  registerAppScreen(QString(route_paths::groupMember), [](const RouteState& state) {
    return new MemberProfileScreen(state.param(QStringLiteral("userId")),
                                   rootContainer().read(appRouterProvider).get());
  });
  registerAppScreen(QString(route_paths::group), [](const RouteState& state) {
    return new GroupDetailScreen(state.param(QStringLiteral("groupId")),
                                 rootContainer().read(appRouterProvider).get());
  });
  registerAppScreen(QString(route_paths::study), [](const RouteState&) {
    return new StudyCategoryDetail(rootContainer().read(appRouterProvider).get());
  });
  registerAppScreen(QString(route_paths::studyPlan), [](const RouteState&) {
    return new StudyPlanScreen(rootContainer().read(appRouterProvider).get());
  });
  registerAppScreen(QString(route_paths::settings), [](const RouteState&) { return new SettingsScreen; });
  registerAppScreen(QString(route_paths::sleep), [](const RouteState&) { return new SleepCategoryDetail; });
  registerAppScreen(QString(route_paths::sport), [](const RouteState&) { return new SportCategoryDetail; });
  registerAppScreen(QString(route_paths::settingsPicker), [](const RouteState&) {
    auto* screen = new AppPickerScreen;
    QObject::connect(screen, &AppPickerScreen::closeRequested, screen, [] {
      if (auto router = rootContainer().read(appRouterProvider); router && router->canPop()) router->pop();
    });
    return screen;
  });
}

}  // namespace pm
