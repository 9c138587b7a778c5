#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace pm {

// A night entered by hand: bedtime and wake as minutes of the day, turned into instants that end on
// `wakeDate`. Both are built from their own date and wall time, so a night across a clock change lasts
// its real length.
struct LoggedNight {
  QDateTime bedtime;
  QDateTime wake;
  // Whole minutes between the two instants.
  qint64 minutes() const { return bedtime.secsTo(wake) / 60; }
};

// Wake on `wakeDate`; bed on the same date when it is before wake, else on the date before (equal
// times give a whole day).
LoggedNight resolveLoggedNight(const QDate& wakeDate, int bedMinutes, int wakeMinutes);

// "06:00": the schedule row's text of a whole hour.
QString scheduleHourText(int hour);
// The whole hour a picked time of day is stored as (the minutes dropped).
int scheduleHourOf(int minutesOfDay);
// "Last night: " and the source text; none without a known source.
std::optional<QString> lastNightLine(const std::optional<QString>& source);

}  // namespace pm
