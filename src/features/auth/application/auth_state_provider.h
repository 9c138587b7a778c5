#pragma once

#include "core/di/di.h"
#include "features/auth/domain/app_user.h"

#include <optional>

namespace pm {

// The signed-in user, or none. Answers none until the account layer is wired in.
extern const StreamProvider<std::optional<AppUser>> authStateProvider;

// The user the current value holds (also one kept while reloading), or none.
std::optional<AppUser> currentAuthUser(const AsyncValue<std::optional<AppUser>>& value);

}  // namespace pm
