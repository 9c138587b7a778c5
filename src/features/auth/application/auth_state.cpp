#include "features/auth/application/auth_state.h"

namespace pm {

// Until the account layer lands there is no backend session to follow: always signed out.
const StreamProvider<std::optional<AppUser>> authStateProvider{
    [](Ref&, Emitter<std::optional<AppUser>> emit) { emit(std::nullopt); }, {.name = "authStateProvider"}};

}  // namespace pm
