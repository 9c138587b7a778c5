#pragma once

class QWidget;

namespace pm {

// The "/onboarding" page until the onboarding screen is built: one "Continue" that marks the onboarding
// seen, after which the router's redirect moves on to "/home".
QWidget* buildOnboardingStandIn();

}  // namespace pm
