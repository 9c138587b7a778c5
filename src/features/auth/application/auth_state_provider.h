#pragma once

#include "core/di/di.h"
#include "features/auth/domain/app_user.h"

#include <optional>

namespace pm {

// The signed-in user, or none: the current user on first listen, then again after every change of
// the backend client's auth store (equal values are not filtered out).
extern const StreamProvider<std::optional<AppUser>> authStateProvider;
PELLMOOR_EXTERN_STREAM_PROVIDER(std::optional<AppUser>);

// The user the current value holds (also one kept while reloading), or none.
std::optional<AppUser> currentAuthUser(const AsyncValue<std::optional<AppUser>>& value);

// Whether a user is signed in (false while the state is loading or failed).
inline bool isSignedIn(const AsyncValue<std::optional<AppUser>>& value) { return currentAuthUser(value).has_value(); }

// The signed-in user's id, empty while nobody is signed in: what per-user values rebuild on.
inline QString signedInUserId(const AsyncValue<std::optional<AppUser>>& value) {
  const auto user = currentAuthUser(value);
  return user ? user->id : QString();
}

}  // namespace pm
