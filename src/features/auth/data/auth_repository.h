#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/auth/domain/app_user.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace pm {

class PocketBase;

// What the account code needs of the desktop: the GUI layer supplies both (the default opens nothing,
// so sign-in fails with "Could not open Google sign-in page", and clears no cache).
struct AuthPlatform {
  std::function<bool(const QUrl&)> openUrl;  // the system browser; false when it cannot be opened
  std::function<void()> clearImageCache;     // after a new avatar, so shown avatars load again
};
extern const Provider<AuthPlatform> authPlatformProvider;

// Sign-in, profile, sign-out and account deletion over the backend client. The authentication itself
// lives in the client's auth store; this reads it and changes it through the client.
class AuthRepository {
 public:
  explicit AuthRepository(std::shared_ptr<PocketBase> client, AuthPlatform platform = {});

  // None without a valid token and an auth record.
  std::optional<AppUser> currentUser() const;

  // The OAuth2 flow with the "google" provider through the browser, then the new-account steps.
  Task<> signInWithGoogle();
  // The name only when not empty; the avatar as a file part only with both bytes and a file name.
  Task<> updateProfile(std::optional<QByteArray> avatarBytes, std::optional<QString> avatarFileName, QString name);
  // No server call: the realtime subscriptions end (closing the connection), then the token leaves
  // memory at once and secure storage before this completes.
  Task<> signOut();
  // Deletes the groups the user created (failures logged), then the user record (failures reach the caller).
  Task<> deleteAccount();
  // No launch-address redirect on the desktop: false at once.
  Task<bool> handleWebOAuthCallback();

 private:
  static Task<> endSession(std::shared_ptr<PocketBase> client);

  std::shared_ptr<PocketBase> _client;
  AuthPlatform _platform;
};

// The user the client's auth store holds, or none.
std::optional<AppUser> currentUserOf(const PocketBase& client);

extern const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<AuthRepository>);

}  // namespace pm
