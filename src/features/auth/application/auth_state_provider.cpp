#include "features/auth/application/auth_state_provider.h"

namespace pm {

const StreamProvider<std::optional<AppUser>> authStateProvider{
    [](Ref&, Emitter<std::optional<AppUser>> emit) { emit(std::nullopt); }, {.name = "authStateProvider"}};

std::optional<AppUser> currentAuthUser(const AsyncValue<std::optional<AppUser>>& value) {
  if (!value.hasValue()) return std::nullopt;
  return *value.value();
}

}  // namespace pm
