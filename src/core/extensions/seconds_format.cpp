#include "core/extensions/seconds_format.h"

#include <algorithm>

namespace pm::SecondsFormat {

namespace {
QString twoDigits(qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }
}  // namespace

QString toHourMin(qint64 minutes) {
  minutes = std::max<qint64>(0, minutes);  // a negative span shows as "0m", never "-5m"
  const qint64 hours = minutes / 60;
  const qint64 rest = minutes % 60;
  if (hours < 1) return QString::number(rest) + QLatin1Char('m');
  if (rest == 0) return QString::number(hours) + QLatin1Char('h');
  return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QLatin1Char('m');
}

QString secondsToHourMin(qint64 seconds) { return toHourMin(seconds / 60); }

QString toClock(qint64 seconds) {
  seconds = std::max<qint64>(0, seconds);
  return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

}  // namespace pm::SecondsFormat
