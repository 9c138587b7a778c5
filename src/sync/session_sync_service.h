#pragma once

#include "core/async/task.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/pocketbase/realtime_service.h"
#include "core/store/box_store.h"

#include <QString>

#include <functional>
#include <memory>

namespace pm {

class PocketBase;

// Mirrors the signed-in user's backend `sessions` into the box `sessions` while the app runs, so that
// sessions saved on another device appear here. Writes go the other way through the session
// repository, not here. Events of records that are not the user's are ignored, whatever the server
// sends.
class SessionSyncService : public std::enable_shared_from_this<SessionSyncService> {
 public:
  // Called after each local change that an event caused, and only then.
  using ChangeCallback = std::function<void()>;

  static constexpr char kCollection[] = "sessions";
  static constexpr char kBox[] = "sessions";

  // The box is opened at start-up; an event opens it when it is not.
  static std::shared_ptr<SessionSyncService> create(std::shared_ptr<PocketBase> pb, ChangeCallback onChange,
                                                    store::BoxStore& store = store::appStore());
  ~SessionSyncService();
  SessionSyncService(const SessionSyncService&) = delete;
  SessionSyncService& operator=(const SessionSyncService&) = delete;

  // Subscribes to the user's records. Does nothing without a signed-in user or when started; never
  // fails: a failed subscription is logged and leaves the service not started, for the next start.
  Task<> start();
  // Ends this service's own subscription (another subscriber of `sessions` keeps its own); never fails.
  Task<> stop();

  bool isStarted() const { return _started; }

 private:
  SessionSyncService(std::shared_ptr<PocketBase> pb, ChangeCallback onChange, store::BoxStore& store);

  void onEvent(const RealtimeEvent& event);
  // True when the box changed.
  bool apply(const RealtimeEvent& event);

  std::shared_ptr<PocketBase> _pb;
  ChangeCallback _onChange;
  store::BoxStore* _store;
  bool _started = false;
  // Bumped by stop: a subscription that completes after a stop is ended at once.
  quint64 _generation = 0;
  // The user whose records the running subscription mirrors.
  QString _userId;
  UnsubscribeFunc _unsubscribe;
};

}  // namespace pm
