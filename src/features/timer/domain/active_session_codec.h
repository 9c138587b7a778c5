#pragma once

#include "features/timer/domain/timer_state.h"

#include <QString>

#include <optional>

namespace pm {

// The running timer as it is kept in the `settings` box under "active_session", so a run survives a
// restart: a JSON object with mode, totalSeconds, topicId, mood, startedAtEpoch and
// originStartedAtEpoch, in that order.
QString encodeActiveSession(const TimerState& state);

// The kept run as a running state with elapsedSeconds 0 (the caller derives it from the wall clock).
// Absent or null integers read 0 and absent or null texts none; a mode other than "chrono" is the
// countdown. None when the text is not an object, a field has another type or the length does not
// fit an int: such a text is unreadable.
std::optional<TimerState> decodeActiveSession(const QString& text);

// The anchor of the kept run (its origin when set, else its start), or none when unreadable.
std::optional<qint64> activeSessionAnchor(const QString& text);

}  // namespace pm
