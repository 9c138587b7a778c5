#pragma once

#include <QDate>
#include <QDateTime>

namespace pm {

// A local date at a minute of the day, built from date and wall time (minute 1440 is the next
// midnight). A wall time that occurs twice is its first occurrence; one skipped by a clock change
// moves forward by the gap.
QDateTime atDayMinute(const QDate& date, int minute);

// The inverse of atDayMinute: an instant's local wall time as whole minutes from `date`'s midnight,
// seconds dropped (the next midnight is 1440), so a clock change on that day keeps wall times.
int dayMinuteOf(const QDate& date, const QDateTime& instant);

// The date of a day key ("2025-03-07"; the year may be unpadded), or an invalid date when the text
// is not one.
QDate dateFromKey(const QString& key);

}  // namespace pm
