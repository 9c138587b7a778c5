#pragma once

#include "core/di/provider_container.h"

namespace pm {

// The given container, or the app's when none is given (a widget built without one).
inline ProviderContainer& containerOr(ProviderContainer* container) {
  return container ? *container : rootContainer();
}

}  // namespace pm
