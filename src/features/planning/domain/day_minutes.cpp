#include "features/planning/domain/day_minutes.h"

#include "core/utils/larchwell_date_utils.h"

#include <QStringList>
#include <QTime>

namespace pm {

QDateTime atDayMinute(const QDate& date, int minute) {
  if (!date.isValid()) return {};
  const int days = minute >= 0 ? minute / 1440 : -((-minute + 1439) / 1440);
  const int rest = minute - days * 1440;
  const QDate day = date.addDays(days);
  // The wall time as a whole: on a half-hour clock change, the hour alone may be skipped while the
  // time itself is not.
  return LarchwellDateUtils::atWallTime(day, QTime(rest / 60, rest % 60));
}

QDate dateFromKey(const QString& key) {
  const QStringList parts = key.split(QLatin1Char('-'));
  if (parts.size() != 3) return {};
  int numbers[3];
  for (int i = 0; i < 3; ++i) {
    const QString& p = parts[i];
    if (p.isEmpty() || p.size() > (i == 0 ? 4 : 2)) return {};
    for (const QChar c : p)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
    numbers[i] = p.toInt();
  }
  return QDate(numbers[0], numbers[1], numbers[2]);
}

}  // namespace pm
