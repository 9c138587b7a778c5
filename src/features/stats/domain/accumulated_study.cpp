#include "features/stats/domain/accumulated_study.h"

#include "core/extensions/seconds_format.h"
#include "core/utils/larchwell_date_utils.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {
struct Entry {
  double startMinute = 0;
  double endMinute = 0;
  int seconds = 0;
};
}  // namespace

AccumulatedWeek accumulatedStudy(const StudySpans& study, int cutoffHour, const QDateTime& now) {
  AccumulatedWeek week;
  const QDate today = LarchwellDateUtils::logicalDay(now, cutoffHour).date();
  std::array<qint64, 8> originMs{};  // the seven origins and the end of today
  for (int i = 0; i < 8; ++i) {
    const QDate date = today.addDays(i - 6);
    if (i < 7) week[i].date = date;
    originMs[i] = LarchwellDateUtils::atHour(date, cutoffHour).toMSecsSinceEpoch();
  }
  std::array<QList<Entry>, 7> entries;
  for (const StudySpan& span : study.spans()) {
    if (span.endMs < originMs[0]) continue;
    const qint64 startMs = span.endMs - span.durationSeconds * 1000;
    // The span cut at the days' origins, as the logical days' slices cut it: whole seconds per day.
    for (int i = 0; i < 7; ++i) {
      const qint64 from = std::max(startMs, originMs[i]);
      const qint64 to = std::min(span.endMs, originMs[i + 1]);
      if (to <= from) continue;
      // Whole seconds since the origin, fractions of minutes kept.
      const auto minute = [&](qint64 ms) {
        return std::min(double((ms - originMs[i]) / 1000) / 60.0, kAccumulatedMaxX);
      };
      entries[i].append(Entry{minute(from), minute(to), int((to - from) / 1000)});
    }
  }
  for (int i = 0; i < 7; ++i) {
    QList<Entry>& list = entries[i];
    if (list.isEmpty()) continue;
    std::stable_sort(list.begin(), list.end(),
                     [](const Entry& a, const Entry& b) { return a.startMinute < b.startMinute; });
    QList<QPointF>& points = week[i].points;
    points.reserve(1 + 2 * list.size());
    points.append(QPointF(0, 0));
    double total = 0;
    for (const Entry& e : list) {
      points.append(QPointF(e.startMinute, total));
      total += e.seconds;
      points.append(QPointF(e.endMinute, total));
    }
  }
  return week;
}

double accumulatedYTop(const AccumulatedWeek& week, double targetSeconds) {
  double top = std::max(0.0, targetSeconds);
  for (const AccumulatedDay& d : week)
    for (const QPointF& p : d.points) top = std::max(top, p.y());
  return top > 0 ? top * 1.1 : 3600;
}

QString accumulatedYLabel(double seconds) {
  const qint64 minutes = qint64(seconds / 60);
  if (minutes == 0) return {};
  return QString::number(minutes) + QLatin1Char('m');
}

QString accumulatedXLabel(double minute, int cutoffHour) {
  const int hour = (int(minute / 60) + cutoffHour) % 24;
  return QString::number(hour) + QLatin1Char('h');
}

double accumulatedLineOpacity(int index, bool selected) {
  if (selected) return 1.0;
  return index / 6.0 * 0.55 + 0.15;
}

QStringList accumulatedTooltip(const QDate& date, bool isToday, double seconds, double targetSeconds) {
  const QString day = isToday ? QStringLiteral("Today") : QLocale(QLocale::English).toString(date, QStringLiteral("d MMM"));
  const qint64 rounded = std::llround(seconds);
  QString value = SecondsFormat::secondsToHourMin(rounded);
  if (targetSeconds >= 1)
    value += QStringLiteral("  ") + QString::number(std::llround(seconds / targetSeconds * 100)) + QLatin1Char('%');
  return {day, value};
}

}  // namespace pm
