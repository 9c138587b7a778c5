#include "core/extensions/duration_format.h"

#include <algorithm>

namespace pm::DurationFormat {

namespace {
QString twoDigits(qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }
// A negative duration (a clock set back under a running timer) shows as zero, never as "00:-1".
qint64 wholeSeconds(std::chrono::milliseconds d) { return std::max<qint64>(0, d.count() / 1000); }
}  // namespace

QString toDisplay(std::chrono::milliseconds duration) {
  const qint64 seconds = wholeSeconds(duration);
  const qint64 hours = seconds / 3600;
  if (hours >= 1) {
    return QString::number(hours) + QLatin1Char(':') + twoDigits((seconds / 60) % 60) + QLatin1Char(':') +
           twoDigits(seconds % 60);
  }
  return toMMSS(duration);
}

QString toMMSS(std::chrono::milliseconds duration) {
  const qint64 seconds = wholeSeconds(duration);
  return twoDigits((seconds / 60) % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

}  // namespace pm::DurationFormat
