#pragma once

#include "core/di/di.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace pm {

// The timer state as it travels through the `timer_state` collection.
struct RemoteTimerState {
  QString status;  // "idle", "running", "completed"; other texts are passed on as received
  QString mode;    // "chrono" or "timer"
  qint64 totalSeconds = 0;
  qint64 elapsedSeconds = 0;
  qint64 startedAtEpoch = 0;    // the run's anchor while running, else 0
  qint64 publishedAtEpoch = 0;  // when the state was made
  std::optional<QString> topicId;
  std::optional<QString> mood;
  // The record's "user" on receipt; empty for a state made here (the writer adds the user).
  QString user;

  bool operator==(const RemoteTimerState&) const = default;

  // Reads a `timer_state` record leniently: an absent text is "", an absent number 0, and an empty
  // "topic_id" or "mood" none.
  static RemoteTimerState fromRecord(const nlohmann::json& record);
};

// Where the timer hands the states it publishes: the timer-state sync service while signed in.
class TimerStatePublisher {
 public:
  virtual ~TimerStatePublisher() = default;
  // Queues the state for writing and returns at once (the service debounces and orders the writes).
  virtual void publish(const RemoteTimerState& state) = 0;
};

// Where the timer publishes: none by default (nothing is published); the sync layer overrides it with
// its timer-state sync service while signed in and gives none again at sign-out.
extern const Provider<std::shared_ptr<TimerStatePublisher>> timerStatePublisherProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<TimerStatePublisher>);

}  // namespace pm
