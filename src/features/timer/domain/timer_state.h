#pragma once

#include <QString>

#include <optional>

namespace pm {

enum class TimerStatus { idle, running, completed };
// chrono counts up and ends on its own at the cap; timer counts down from totalSeconds.
enum class TimerMode { chrono, timer };

// The names persisted and published.
QString timerStatusName(TimerStatus status);
QString timerModeName(TimerMode mode);

inline constexpr int kChronoCapSeconds = 43'200;
inline constexpr qint64 kWallElapsedMax = qint64(1) << 30;
inline constexpr int kMinStoppedSessionSeconds = 60;
inline constexpr int kDefaultCountdownSeconds = 1'500;

// The one focus timer's state; replaced whole through copyWith.
struct TimerState {
  TimerStatus status = TimerStatus::idle;
  int totalSeconds = kDefaultCountdownSeconds;  // countdown length; 0 for a count-up run started here
  int elapsedSeconds = 0;
  TimerMode mode = TimerMode::timer;
  std::optional<QString> topicId;
  std::optional<QString> mood;
  qint64 startedAtEpoch = 0;        // where this device measures wall-clock elapsed time from; 0 unset
  qint64 originStartedAtEpoch = 0;  // where the run began on the device that started it; 0 unset

  // Every field left out keeps its value; a true clear flag wins over a given topic or mood.
  struct Changes {
    std::optional<TimerStatus> status{};
    std::optional<int> totalSeconds{};
    std::optional<int> elapsedSeconds{};
    std::optional<TimerMode> mode{};
    std::optional<QString> topicId{};
    std::optional<QString> mood{};
    std::optional<qint64> startedAtEpoch{};
    std::optional<qint64> originStartedAtEpoch{};
    bool clearTopic = false;
    bool clearMood = false;
  };
  TimerState copyWith(const Changes& changes) const;

  // The initial and reset value.
  static TimerState idle() { return TimerState{}; }

  bool isRunning() const { return status == TimerStatus::running; }
  // The run's identity across devices: the origin when set, else the local start.
  qint64 anchor() const { return originStartedAtEpoch >= 1 ? originStartedAtEpoch : startedAtEpoch; }
  // The length a finished run is saved with.
  int finishedDuration(qint64 elapsed) const;
  // Whether a count of `seconds` ends the run.
  bool isDoneAt(qint64 seconds) const;

  bool operator==(const TimerState&) const = default;
};

}  // namespace pm
