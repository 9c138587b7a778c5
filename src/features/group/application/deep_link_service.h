#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/group/domain/group_records.h"

#include <QMetaObject>
#include <QUrl>

#include <optional>

namespace pm {

// A resolved invitation waiting for the home screen.
struct PendingInvite {
  Group group;
  bool alreadyMember = false;
  bool operator==(const PendingInvite&) const = default;
};

class PendingInviteState : public Notifier<std::optional<PendingInvite>> {
 public:
  std::optional<PendingInvite> build(Ref&) override { return std::nullopt; }
  void set(PendingInvite invite) { setState(std::move(invite)); }
  void clear() { setState(std::nullopt); }
};
extern const NotifierProvider<PendingInviteState> pendingInviteStateProvider;

// Turns invitation links into a pending invitation: signed in at once, otherwise after the next
// sign-in (the code waits under "deeplink_pending_code" of the preferences store). A code that is not
// an invitation code is only logged; it is never stored nor sent.
class DeepLinkService {
 public:
  explicit DeepLinkService(ProviderContainer& container) : _container(&container) {}
  ~DeepLinkService();
  DeepLinkService(const DeepLinkService&) = delete;
  DeepLinkService& operator=(const DeepLinkService&) = delete;

  // "pellmoor://join/CODE", or a pellmoor: or https: link whose path ends in "join/CODE"; none for any
  // other link (http among them) and for one longer than 4,096 characters. The code is as received.
  static std::optional<QString> codeFromLink(const QUrl& link);
  // The code as a log line shows it: control characters removed, at most 64 characters.
  static QString forLog(const QString& code);

  // Takes the links that arrived before, then each incoming link.
  void start();
  // Signed out the code waits for the sign-in; signed in it is resolved (not awaited).
  void handleCode(const QString& code);
  // Takes a stored code out before anything else, so a second sign-in event does not resolve it again.
  void onLoggedIn();
  // Finds the group of the code and whether I belong to it, stops a running timer, and sets the
  // pending invitation. A code that is not an invitation code finds nothing.
  Task<> resolve(QString code);

  static constexpr char kPendingCodeKey[] = "deeplink_pending_code";

 private:
  ProviderContainer* _container;
  QMetaObject::Connection _links;
};
extern const Provider<std::shared_ptr<DeepLinkService>> deepLinkServiceProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<DeepLinkService>);

}  // namespace pm
