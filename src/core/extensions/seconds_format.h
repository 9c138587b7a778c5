#pragma once

#include <QString>

namespace pm::SecondsFormat {

// Minutes as "45m", "2h" or "1h 5m" (no padding). Negative values show as zero here and below.
QString toHourMin(qint64 minutes);
// Seconds as toHourMin of the whole minutes (truncated).
QString secondsToHourMin(qint64 seconds);
// Seconds as "MM:SS"; the minutes do not wrap at 60 (3725 gives "62:05").
QString toClock(qint64 seconds);

}  // namespace pm::SecondsFormat
