#include "features/screen_time/domain/sleep_inference.h"

#include "core/utils/larchwell_date_utils.h"

#include <algorithm>

namespace pm {

SleepWindow scheduledSleepWindow(const QDate& day, int bedtimeHour, int wakeHour) {
  const QDate bedDay = bedtimeHour >= wakeHour ? day.addDays(-1) : day;
  return SleepWindow{LarchwellDateUtils::atHour(bedDay, bedtimeHour), LarchwellDateUtils::atHour(day, wakeHour)};
}

std::optional<SleepWindow> inferSleepFromGaps(const QList<BusySpan>& spans, int bedtimeHour, const QDate& day,
                                              int wakeHour, const QDateTime& now,
                                              const SleepFromScreenConfig& config) {
  const SleepWindow scheduled = scheduledSleepWindow(day, bedtimeHour, wakeHour);
  const qint64 margin = config.marginSeconds * 1'000'000;
  const qint64 low = scheduled.bedtime.toMSecsSinceEpoch() * 1000 - margin;
  // A night never reaches into the future.
  const qint64 high = std::min(scheduled.wake.toMSecsSinceEpoch() * 1000 + margin, now.toMSecsSinceEpoch() * 1000);
  if (high <= low) return std::nullopt;

  QList<BusySpan> busy;
  busy.reserve(spans.size());
  auto add = [&](qint64 from, qint64 to) {
    if (to < low || from > high) return;
    busy.append(BusySpan{std::max(from, low), std::min(to, high)});
  };
  for (const BusySpan& s : spans) {
    if (s.endUs < s.startUs) {
      // A span that ends before it starts still tells of activity at both of its moments.
      add(s.startUs, s.startUs);
      add(s.endUs, s.endUs);
    } else {
      add(s.startUs, s.endUs);
    }
  }
  std::sort(busy.begin(), busy.end(), [](const BusySpan& a, const BusySpan& b) { return a.startUs < b.startUs; });

  const qint64 minGap = config.minGapSeconds * 1'000'000;
  qint64 bestStart = 0, bestEnd = 0, bestLength = -1;
  auto consider = [&](qint64 from, qint64 to) {
    const qint64 length = to - from;
    if (length >= minGap && length > bestLength) {
      bestStart = from;
      bestEnd = to;
      bestLength = length;
    }
  };
  qint64 cursor = low;
  for (const BusySpan& s : busy) {
    if (s.startUs > cursor) consider(cursor, s.startUs);
    cursor = std::max(cursor, s.endUs);
  }
  if (high > cursor) consider(cursor, high);
  if (bestLength < 0 || bestEnd <= bestStart) return std::nullopt;
  // Instants are kept to the millisecond, as the store keeps them.
  return SleepWindow{QDateTime::fromMSecsSinceEpoch(bestStart / 1000), QDateTime::fromMSecsSinceEpoch(bestEnd / 1000)};
}

std::optional<QString> sleepSourceLabel(const QString& source) {
  if (source == QLatin1String("manual")) return QStringLiteral("Logged manually");
  if (source == QLatin1String("health")) return QStringLiteral("From Apple Health");
  if (source == QLatin1String("auto:health")) return QStringLiteral("Auto-detected (Apple Health)");
  if (source == QLatin1String("auto:screen")) return QStringLiteral("Auto-detected (screen activity)");
  if (source == QLatin1String("auto:schedule")) return QStringLiteral("From your sleep schedule");
  if (source == QLatin1String("unlock")) return QStringLiteral("From screen activity");
  if (source.startsWith(QLatin1String("auto"))) return QStringLiteral("Auto-detected");
  return std::nullopt;
}

}  // namespace pm
