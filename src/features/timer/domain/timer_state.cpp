#include "features/timer/domain/timer_state.h"

#include <algorithm>

namespace pm {

QString timerStatusName(TimerStatus status) {
  switch (status) {
    case TimerStatus::idle:
      return QStringLiteral("idle");
    case TimerStatus::running:
      return QStringLiteral("running");
    case TimerStatus::completed:
      return QStringLiteral("completed");
  }
  return QStringLiteral("idle");
}

QString timerModeName(TimerMode mode) {
  return mode == TimerMode::chrono ? QStringLiteral("chrono") : QStringLiteral("timer");
}

TimerState TimerState::copyWith(const Changes& c) const {
  TimerState next = *this;
  if (c.status) next.status = *c.status;
  if (c.totalSeconds) next.totalSeconds = *c.totalSeconds;
  if (c.elapsedSeconds) next.elapsedSeconds = *c.elapsedSeconds;
  if (c.mode) next.mode = *c.mode;
  if (c.clearTopic) {
    next.topicId.reset();
  } else if (c.topicId) {
    next.topicId = c.topicId;
  }
  if (c.clearMood) {
    next.mood.reset();
  } else if (c.mood) {
    next.mood = c.mood;
  }
  if (c.startedAtEpoch) next.startedAtEpoch = *c.startedAtEpoch;
  if (c.originStartedAtEpoch) next.originStartedAtEpoch = *c.originStartedAtEpoch;
  return next;
}

int TimerState::finishedDuration(qint64 elapsed) const {
  if (mode == TimerMode::timer) return totalSeconds;
  return static_cast<int>(std::clamp<qint64>(elapsed, 0, kChronoCapSeconds));
}

bool TimerState::isDoneAt(qint64 seconds) const {
  return mode == TimerMode::chrono ? seconds >= kChronoCapSeconds : seconds >= totalSeconds;
}

}  // namespace pm
