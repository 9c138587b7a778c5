#include "features/screen_time/domain/sleep_night.h"

#include "core/utils/larchwell_date_utils.h"

#include <QTime>

namespace pm {

namespace {
QTime wallTime(int minutes) {
  const int m = ((minutes % 1440) + 1440) % 1440;
  return QTime(m / 60, m % 60);
}
}  // namespace

LoggedNight resolveLoggedNight(const QDate& wakeDate, int bedMinutes, int wakeMinutes) {
  const QDate bedDate = bedMinutes < wakeMinutes ? wakeDate : wakeDate.addDays(-1);
  return {LarchwellDateUtils::atWallTime(bedDate, wallTime(bedMinutes)),
          LarchwellDateUtils::atWallTime(wakeDate, wallTime(wakeMinutes))};
}

QString scheduleHourText(int hour) { return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')); }

int scheduleHourOf(int minutesOfDay) { return (((minutesOfDay % 1440) + 1440) % 1440) / 60; }

std::optional<QString> lastNightLine(const std::optional<QString>& source) {
  if (!source || source->isEmpty()) return std::nullopt;
  return QStringLiteral("Last night: ") + *source;
}

}  // namespace pm
