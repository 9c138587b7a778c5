#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>

#include <optional>

namespace pm {

// A night as a bedtime and a wake instant, local time.
struct SleepWindow {
  QDateTime bedtime;
  QDateTime wake;
  bool operator==(const SleepWindow&) const = default;
};

// A span in which the user was active, in microseconds since the epoch.
struct BusySpan {
  qint64 startUs = 0;
  qint64 endUs = 0;
};

// The inference's two durations: the margin around the scheduled window and the shortest gap that
// counts as sleep.
struct SleepFromScreenConfig {
  qint64 marginSeconds = 3 * 3600;
  qint64 minGapSeconds = 3 * 3600;
};

// Bedtime on the day (the day before when the bedtime hour is not before the wake hour) and wake on
// the day, both at minute 0 of a calendar date; equal hours give a whole day.
SleepWindow scheduledSleepWindow(const QDate& day, int bedtimeHour, int wakeHour);

// The longest stretch without activity inside the scheduled window widened by the margin, ending no
// later than now; at least minGap long, the earliest of equal ones. The spans are busy time: the
// stretches are the parts of the range outside their union. A span whose end is before its start counts
// as its two moments.
std::optional<SleepWindow> inferSleepFromGaps(const QList<BusySpan>& spans, int bedtimeHour, const QDate& day,
                                              int wakeHour, const QDateTime& now,
                                              const SleepFromScreenConfig& config = {});

// The text naming where a night's record came from; none for a source no text is known for.
std::optional<QString> sleepSourceLabel(const QString& source);

}  // namespace pm
