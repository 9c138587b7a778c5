#include "features/auth/application/auth_state_provider.h"

#include "core/services/pb_client.h"
#include "features/auth/data/auth_repository.h"

#include <QPointer>

namespace pm {

// Follows the client's auth store: a value on first listen, then one after every save and clear.
PELLMOOR_MAKE_STREAM_PROVIDER(std::optional<AppUser>);
const StreamProvider<std::optional<AppUser>> authStateProvider{
    [](Ref& ref, Emitter<std::optional<AppUser>> emit) {
      std::shared_ptr<PocketBase> client = ref.watch(pbClientProvider);
      auto repository = std::make_shared<AuthRepository>(client);
      emit(repository->currentUser());
      QPointer<AuthStore> store = &client->authStore();
      auto connection = QObject::connect(store.data(), &AuthStore::changed, store.data(), [repository, emit] {
        if (emit.isActive()) emit(repository->currentUser());
      });
      ref.onDispose([connection] { QObject::disconnect(connection); });
    },
    {.name = "authStateProvider"}};

std::optional<AppUser> currentAuthUser(const AsyncValue<std::optional<AppUser>>& value) {
  if (!value.hasValue()) return std::nullopt;
  return *value.value();
}

}  // namespace pm
