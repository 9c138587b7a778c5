#pragma once

#include "core/di/di.h"
#include "features/auth/domain/app_user.h"

#include <optional>

namespace pm {

// The signed-in user, or none; loading until its first value arrives.
extern const StreamProvider<std::optional<AppUser>> authStateProvider;

// Whether a user is signed in (false while the state is loading or failed).
inline bool isSignedIn(const AsyncValue<std::optional<AppUser>>& state) {
  return state.hasValue() && state.value()->has_value();
}

}  // namespace pm
