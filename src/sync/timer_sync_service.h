#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/services/pocketbase/pb_types.h"
#include "core/services/pocketbase/realtime_service.h"
#include "core/services/remote_timer_state.h"
#include "core/services/semaphore.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pm {

class PocketBase;

// Mirrors the live timer through the user's one `timer_state` record: publishes local states (debounced,
// one write after another) and hands every state another device wrote to the callback. Recognises the
// echoes of its own writes by their "seq". Only the signed-in user's record is ever read, cached or
// handed over, whatever the server sends.
class TimerSyncService : public TimerStatePublisher, public std::enable_shared_from_this<TimerSyncService> {
 public:
  // `fromFetch` is true only for the state read at start.
  using Callback = std::function<void(const RemoteTimerState& state, bool fromFetch)>;

  static constexpr Millis kDebounce{80};
  static constexpr Millis kEchoWindow{10'000};
  static constexpr const char* kCollection = "timer_state";

  // `firstSeq` fixes the sequence counter's start (tests); otherwise it is drawn at random.
  static std::shared_ptr<TimerSyncService> create(std::shared_ptr<PocketBase> pb, Callback callback,
                                                  std::optional<qint64> firstSeq = std::nullopt);
  ~TimerSyncService() override;
  TimerSyncService(const TimerSyncService&) = delete;
  TimerSyncService& operator=(const TimerSyncService&) = delete;

  // Subscribes to the user's record and hands its current state over, unless a state of this device
  // waits, is written or is queued meanwhile: that one is newer and goes up. Does nothing while the
  // authentication is not valid or when already started; a failed subscription leaves it not started,
  // so the next start tries again.
  Task<> start();
  // Queues the state; the last of a burst is written 80 ms after it.
  void publish(const RemoteTimerState& state) override;
  // Writes a waiting state when it can, then ends this service's own subscription.
  Task<> stop();

  bool isStarted() const { return _started; }
  std::optional<QString> cachedRecordId() const { return _recordId; }
  int pendingEchoes() const { return static_cast<int>(_pending.size()); }
  // True while a state waits in the debounce window or a write is queued or under way.
  bool writing() const { return (_debounce && _debounce->isActive()) || _writes > 0; }

  // The record body of a write.
  static Json recordBody(const RemoteTimerState& state, const QString& userId, qint64 seq);

 private:
  TimerSyncService(std::shared_ptr<PocketBase> pb, Callback callback, qint64 firstSeq);

  Task<> flush();
  // A flush started from the debounce timer; `self` keeps the service alive until it ends.
  static Task<> flushHeld(std::shared_ptr<TimerSyncService> self);
  Task<> write(QString userId, Json body, qint64 seq);
  Task<> upsert(QString userId, Json body);
  Task<> fetchCurrent(QString userId);
  void onEvent(const RealtimeEvent& event);
  void forgetPending(qint64 seq);
  bool authValid() const;

  std::shared_ptr<PocketBase> _pb;
  Callback _callback;
  bool _started = false;
  // Bumped by stop: a subscription that completes after a stop is ended at once.
  quint64 _generation = 0;
  qint64 _seq;
  // Sequence numbers of own writes whose echo is still expected, each with its expiry.
  std::map<qint64, std::unique_ptr<Timer>> _pending;
  std::optional<RemoteTimerState> _latest;
  // Counts publish() calls, so a fetch can tell that a state came meanwhile.
  quint64 _published = 0;
  std::unique_ptr<Timer> _debounce;
  // The write chain: one write at a time, in the order of the flushes.
  Semaphore _chain{1};
  int _writes = 0;
  std::optional<QString> _recordId;
  // Ends only this service's subscription; another subscriber of the topic keeps its own.
  UnsubscribeFunc _unsubscribe;
};

}  // namespace pm
