#pragma once

#include "core/async/clock.h"
#include "core/di/di.h"
#include "core/services/location_service.h"
#include "core/services/remote_timer_state.h"
#include "features/timer/data/session_repository.h"
#include "features/timer/domain/session.h"
#include "features/timer/domain/timer_state.h"

#include <memory>
#include <optional>

namespace pm {

// The state holder of the one focus timer: runs, persists across restarts, publishes to the user's
// other devices, adopts theirs, and saves finished sessions. It publishes through the service that
// timerStatePublisherProvider gives at the time (none: nothing is published).
class TimerNotifier : public Notifier<TimerState> {
 public:
  TimerState build(Ref& ref) override;

  // Count-up, reset to 0 (topic, mood and instants kept); ignored while running.
  void setMode();
  // Starts a run from the current state; ignored while running.
  void start();
  // Ends the run by the user's action; completes once the session (60 s or more) is saved.
  Task<> stop();
  void setTopic(std::optional<QString> topicId);
  // setTopic; while running also persists and publishes.
  void updateTopic(std::optional<QString> topicId);
  // An empty text clears the mood; while running also persists and publishes.
  void updateMood(const QString& mood);
  // Adopts, merges or drops a state published by another device.
  void applyRemote(const RemoteTimerState& remote, bool fromFetch = false);
  void republishIfActive();
  void resetSyncWatermark() { _watermark = 0; }
  // On resume: re-derives the elapsed time from the wall clock (and completes a run that ran out).
  void syncFromWallClock();
  // Restarts the ticker of a running timer that has none.
  void resumeTicker();

  qint64 publishWatermark() const { return _watermark; }
  bool hasTicker() const { return _ticker && _ticker->isActive(); }

 private:
  static qint64 nowEpoch();
  std::optional<TimerState> _restore();
  void _persistActive();
  void _clearPersist();
  // Clears the persisted run only when it is still the run with that anchor.
  void _clearPersistFor(qint64 anchor);
  void _startTicker();
  void _cancelTicker();
  void _tick();
  qint64 _wallElapsed(const TimerState& s) const;
  void _publishState();
  Task<> _complete();
  SaveSessionOptions _saveOptions(const TimerState& run) const;
  // The one save of a finished run, for stop and completion: saves the session, then clears the kept
  // run, tags the place and, while mounted, refreshes the study views and asks for a statistics
  // publish. A failed save is logged and thrown; the run then stays under "active_session".
  Task<Session> _saveRun(std::shared_ptr<SessionRepository> repository, int durationSeconds,
                         SaveSessionOptions options, qint64 anchor);
  void _endSessionSurfaces();
  std::optional<QString> _sessionDedupKey() const;
  std::optional<QString> _signedInUserId() const;
  bool _shouldApply(const RemoteTimerState& r, bool fromFetch, bool sameRun);
  void _captureStartLocation();
  void _tagSessionLocation(const Session& session);
  void _tagSharedSessionFromHere();
  void _refreshStudyViews();
  void _updateTimerNotification();
  int _peopleStudying();

  std::unique_ptr<Timer> _ticker;
  qint64 _watermark = 0;
  std::optional<CapturedPosition> _startPosition;
  quint64 _captureGeneration = 0;
  std::shared_ptr<LocationService> _location;  // kept for tagging after the holder is gone
};

extern const NotifierProvider<TimerNotifier> timerProvider;

}  // namespace pm
