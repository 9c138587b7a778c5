#include "app/app_redirect.h"

#include <QStringList>

namespace pm {

std::optional<QString> appRedirect(const RouteState& state, const RedirectInputs& in) {
  const QString home = QStringLiteral("/home");
  if (state.path.startsWith(QStringLiteral("/join/"))) {
    QString code = state.param(QStringLiteral("code"));
    if (code.isEmpty()) {
      const QStringList segments = state.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
      code = segments.isEmpty() ? QString() : segments.last();
    }
    if (in.handleCode) in.handleCode(code);
    return in.signedIn ? home : QStringLiteral("/login");
  }
  const QString& matched = state.matchedLocation;
  if (!in.signedIn) {
    if (matched == QStringLiteral("/login")) return std::nullopt;
    return QStringLiteral("/login");
  }
  const bool onboardingPath = matched.startsWith(QStringLiteral("/onboarding"));
  if (!(in.onboardingSeen && in.onboardingSeen())) {
    if (onboardingPath) return std::nullopt;
    return QStringLiteral("/onboarding");
  }
  if (matched == QStringLiteral("/login") || onboardingPath) return home;
  if (in.timerRunning && matched != home) return home;
  return std::nullopt;
}

}  // namespace pm
