#include "core/utils/larchwell_date_utils.h"

#include <QTime>

#include <algorithm>
#include <optional>

namespace pm {

namespace {
int clampHour(int hour) { return std::clamp(hour, 0, 23); }

QDate localDate(const QDateTime& moment) { return moment.toLocalTime().date(); }

// The zone's offset from UTC at an instant. Converting an instant to local time has one answer, unlike
// converting a wall time, where the C library picks between two instants from what it converted last.
int offsetAt(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc(); }

// A local date and wall time as an instant, decided from the offsets in force around it. A wall time that
// occurs twice (clocks going back) is its first occurrence; one skipped by a clock change is read with the
// offset in force before the change, so it moves forward by the gap (02:30 becomes 03:30).
QDateTime resolveLocal(const QDate& date, const QTime& time) {
  if (!date.isValid() || !time.isValid()) return {};
  const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
  constexpr qint64 day = 86'400'000LL;
  const int before = offsetAt(wall - day);
  const int after = offsetAt(wall + day);
  std::optional<qint64> first;
  for (const int offset : {before, after, offsetAt(wall)}) {
    const qint64 instant = wall - offset * 1000LL;
    if (offsetAt(instant) == offset && (!first || instant < *first)) first = instant;
  }
  return QDateTime::fromMSecsSinceEpoch(first.value_or(wall - before * 1000LL), Qt::LocalTime);
}

QDateTime localMidnight(const QDate& date) { return resolveLocal(date, QTime(0, 0)); }
}  // namespace

QString LarchwellDateUtils::dateKey(const QDate& date) {
  // Timelines key every session and day by this: the common four-digit year is written by hand.
  const int y = date.year(), m = date.month(), d = date.day();
  if (y >= 1000 && y <= 9999) {
    const char16_t text[10] = {char16_t(u'0' + y / 1000),
                               char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),
                               u'-',
                               char16_t(u'0' + m / 10),
                               char16_t(u'0' + m % 10),
                               u'-',
                               char16_t(u'0' + d / 10),
                               char16_t(u'0' + d % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
  }
  return QString::number(date.year()) + QLatin1Char('-') +
         QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
         QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString LarchwellDateUtils::dateKey(const QDateTime& moment) { return dateKey(localDate(moment)); }

QDateTime LarchwellDateUtils::atHour(const QDate& date, int hour) {
  return resolveLocal(date, QTime(clampHour(hour), 0));
}

QDateTime LarchwellDateUtils::atWallTime(const QDate& date, const QTime& time) {
  return resolveLocal(date, time);
}

QDateTime LarchwellDateUtils::addCalendarDays(const QDateTime& moment, int days) {
  const QDateTime local = moment.toLocalTime();
  return resolveLocal(local.date().addDays(days), local.time());
}

QDateTime LarchwellDateUtils::logicalDay(const QDateTime& moment, int cutoffHour) {
  const QDateTime local = moment.toLocalTime();
  QDate date = local.date();
  if (local.time().hour() < clampHour(cutoffHour)) date = date.addDays(-1);
  return localMidnight(date);
}

QMap<QDateTime, int> LarchwellDateUtils::daySlices(const QDateTime& start, const QDateTime& end,
                                                  int cutoffHour) {
  QMap<QDateTime, int> slices;
  if (!start.isValid() || !end.isValid() || !(start < end)) return slices;
  const int h = clampHour(cutoffHour);
  QDateTime cursor = start.toLocalTime();
  const QDateTime stop = end.toLocalTime();
  while (cursor < stop) {
    const QDate date = cursor.date();
    QDateTime boundary = atHour(date, h);
    if (cursor >= boundary) boundary = atHour(date.addDays(1), h);
    const QDateTime sliceEnd = boundary < stop ? boundary : stop;
    slices[logicalDay(cursor, h)] += static_cast<int>(cursor.msecsTo(sliceEnd) / 1000);
    cursor = sliceEnd;
  }
  return slices;
}

QDateTime LarchwellDateUtils::startOfWeek(const QDateTime& moment) {
  const QDate date = localDate(moment);
  return localMidnight(date.addDays(-(date.dayOfWeek() - 1)));
}

QDateTime LarchwellDateUtils::anchoredStartOfDay(const QDateTime& moment, int hour) {
  return atHour(localDate(moment), hour);
}

int LarchwellDateUtils::computeStreak(const QList<QDateTime>& dates, const QDateTime& today) {
  if (dates.isEmpty()) return 0;
  QList<QDate> days;
  days.reserve(dates.size());
  for (const QDateTime& d : dates) {
    if (d.isValid()) days.append(localDate(d));
  }
  std::sort(days.begin(), days.end(), [](const QDate& a, const QDate& b) { return a > b; });
  days.erase(std::unique(days.begin(), days.end()), days.end());

  QDate expected = localDate(today);
  int count = 0;
  for (const QDate& day : days) {
    if (day == expected) {
      ++count;
      expected = expected.addDays(-1);
    } else if (day < expected) {
      break;
    }
  }
  return count;
}

QString LarchwellDateUtils::historyLabel(int ago, HistoryUnit unit) {
  switch (unit) {
    case HistoryUnit::day:
      if (ago == 0) return QStringLiteral("Today");
      if (ago == 1) return QStringLiteral("Yesterday");
      return QString::number(ago) + QStringLiteral("d ago");
    case HistoryUnit::night:
      if (ago == 0) return QStringLiteral("Tonight");
      if (ago == 1) return QStringLiteral("Last night");
      return QString::number(ago) + QStringLiteral(" nights ago");
    case HistoryUnit::week:
      if (ago == 0) return QStringLiteral("This week");
      if (ago == 1) return QStringLiteral("Last week");
      return QString::number(ago) + QStringLiteral(" weeks ago");
  }
  return QString::number(ago);
}

int LarchwellDateUtils::dayStartHour(const QList<std::optional<QDateTime>>& times) {
  for (const auto& t : times) {
    if (t && t->isValid()) return std::clamp(t->toLocalTime().time().hour(), 5, 10);
  }
  return 7;
}

}  // namespace pm
