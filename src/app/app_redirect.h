#pragma once

#include "core/router/route.h"

#include <functional>
#include <optional>

namespace pm {

// What the app's redirect rule decides on, besides the location.
struct RedirectInputs {
  bool signedIn = false;  // as the router was built
  bool timerRunning = false;
  std::function<bool()> onboardingSeen;
  std::function<void(const QString& code)> handleCode;  // the deep-link service's invitation hand-over
};

// Sends the user to sign-in, onboarding or home; none to stay.
std::optional<QString> appRedirect(const RouteState& state, const RedirectInputs& inputs);

}  // namespace pm
