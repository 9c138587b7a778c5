#pragma once

#include "core/async/task.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/pocketbase/realtime_service.h"
#include "core/store/box_store.h"

#include <functional>
#include <memory>

namespace pm {

class PocketBase;

// The realtime mirror of the signed-in user's `app_usage` records (those of this user's other devices
// too) into the box `app_usage`, under the server record ids. Records of another user are ignored,
// whatever the server sends. The change callback runs after each stored change.
class UsageSyncService : public std::enable_shared_from_this<UsageSyncService> {
 public:
  using ChangeCallback = std::function<void()>;
  static constexpr const char* kCollection = "app_usage";

  static std::shared_ptr<UsageSyncService> create(std::shared_ptr<PocketBase> pb, ChangeCallback onChange,
                                                  store::BoxStore& store = store::appStore());
  UsageSyncService(const UsageSyncService&) = delete;
  UsageSyncService& operator=(const UsageSyncService&) = delete;

  // Subscribes to the user's records. Does nothing while signed out or when started; a failed
  // subscription is logged and leaves the service not started, so the next start tries again.
  Task<> start();
  // Ends this service's subscription; every failure is ignored.
  Task<> stop();

  bool isStarted() const { return _started; }

 private:
  UsageSyncService(std::shared_ptr<PocketBase> pb, ChangeCallback onChange, store::BoxStore& store);
  void onEvent(const RealtimeEvent& event);

  std::shared_ptr<PocketBase> _pb;
  ChangeCallback _onChange;
  store::BoxStore* _store;
  bool _started = false;
  // Bumped by stop: a subscription that completes after a stop is ended at once.
  quint64 _generation = 0;
  UnsubscribeFunc _unsubscribe;
};

}  // namespace pm
