#include "app/app_redirect.h"

#include "core/constants/route_paths.h"

#include <QStringList>

namespace pm {

std::optional<QString> appRedirect(const RouteState& state, const RedirectInputs& in) {
  const QString home = route_paths::home;
  if (state.path.startsWith(route_paths::joinPrefix)) {
    QString code = state.param(QStringLiteral("code"));
    if (code.isEmpty()) {
      const QStringList segments = state.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
      code = segments.isEmpty() ? QString() : segments.last();
    }
    if (in.handleCode) in.handleCode(code);
    return in.signedIn ? home : QString(route_paths::login);
  }
  const QString& matched = state.matchedLocation;
  if (!in.signedIn) {
    if (matched == route_paths::login) return std::nullopt;
    return QString(route_paths::login);
  }
  const bool onboardingPath = matched.startsWith(route_paths::onboarding);
  if (!(in.onboardingSeen && in.onboardingSeen())) {
    if (onboardingPath) return std::nullopt;
    return QString(route_paths::onboarding);
  }
  if (matched == route_paths::login || onboardingPath) return home;
  if (in.timerRunning && matched != home) return home;
  return std::nullopt;
}

}  // namespace pm
