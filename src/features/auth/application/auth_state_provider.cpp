#include "features/auth/application/auth_state_provider.h"

#include "core/services/pb_client.h"
#include "core/utils/json_read.h"

#include <QPointer>

namespace pm {

namespace {

QString textOf(const Json& record, const char* key) {
  return json_read::text(record, key).value_or(QString());
}

// The signed-in user as the client's auth store holds it: none without a valid token and a record.
std::optional<AppUser> currentUser(const PocketBase& client) {
  const AuthStore& auth = client.authStore();
  if (!auth.isValid() || !auth.hasRecord()) return std::nullopt;
  const Json& record = auth.record();
  AppUser user;
  user.id = textOf(record, "id");
  user.email = textOf(record, "email");
  user.name = textOf(record, "name");
  const QString avatar = textOf(record, "avatar");
  if (!avatar.isEmpty()) user.avatarUrl = client.fileUrl(record, avatar);
  return user;
}

}  // namespace

// The account layer adds sign-in and the rest; the stream follows the client's auth store.
const StreamProvider<std::optional<AppUser>> authStateProvider{
    [](Ref& ref, Emitter<std::optional<AppUser>> emit) {
      std::shared_ptr<PocketBase> client = ref.watch(pbClientProvider);
      emit(currentUser(*client));
      QPointer<AuthStore> store = &client->authStore();
      auto connection = QObject::connect(store.data(), &AuthStore::changed, store.data(), [client, emit] {
        if (emit.isActive()) emit(currentUser(*client));
      });
      ref.onDispose([connection] { QObject::disconnect(connection); });
    },
    {.name = "authStateProvider"}};

std::optional<AppUser> currentAuthUser(const AsyncValue<std::optional<AppUser>>& value) {
  if (!value.hasValue()) return std::nullopt;
  return *value.value();
}

}  // namespace pm
