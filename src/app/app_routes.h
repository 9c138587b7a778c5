#pragma once

#include "core/di/di.h"
#include "core/router/app_router.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace pm {

// The app's route table; `shell` builds the page around the shell's navigator.
std::vector<RouteDef> appRoutes(ShellBuilder shell);

// Hands an invitation code from a /join/ address to the deep-link service (none until it exists).
extern const Provider<std::function<void(const QString&)>> joinCodeHandlerProvider;

// Builds the app's router for a signed-in state: initial location "/home" (or the platform's initial
// route when it is not "/"), redirect limit 5, the redirect rule, re-run on any change of the
// `settings` box and of the timer-running flag (which starts false and follows the timer's changes).
std::shared_ptr<AppRouter> appRouter(Ref& ref, bool signedIn, const QString& initialRoute = QString());

// Rebuilt (starting over at the initial location) whenever the signed-in boolean changes.
extern const Provider<std::shared_ptr<AppRouter>> appRouterProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<AppRouter>);

// The route handed over by the platform at start ("/" or empty: none).
void setPlatformInitialRoute(const QString& route);

// The route named by the first app link of the start ("pellmoor://settings/picker": "/settings/picker");
// invitation links are left to the deep-link service, and other addresses name no route.
QString initialRouteFromLinks(const QList<QUrl>& links);

}  // namespace pm
