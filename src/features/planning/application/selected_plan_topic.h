#pragma once

#include "core/di/di.h"

#include <QString>

#include <optional>

namespace pm {

// The topic the study plan paints with, none at first (taps then clear half-days). Kept for the life
// of the container, so the plan screen and the onboarding's plan page find it chosen again.
extern const StateProvider<std::optional<QString>> selectedPlanTopicProvider;

}  // namespace pm
