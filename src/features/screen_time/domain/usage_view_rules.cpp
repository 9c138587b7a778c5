#include "features/screen_time/domain/usage_view_rules.h"

#include "core/extensions/seconds_format.h"

#include <cmath>

namespace pm {

std::optional<UsageView> usageDrillTarget(UsageGranularity shown, const UsageBin& bin) {
  if (!bin.date) return std::nullopt;
  if (shown == UsageGranularity::week) return UsageView{UsageGranularity::day, bin.date};
  return UsageView{UsageGranularity::hour, bin.date};
}

std::optional<UsageReferenceLine> usageReferenceLine(UsageGranularity granularity,
                                                     const QList<double>& binTotals, double targetSeconds) {
  if (targetSeconds > 0 && granularity == UsageGranularity::week)
    return UsageReferenceLine{targetSeconds * 7, true, QStringLiteral("dashed line = weekly target")};
  if (targetSeconds > 0 && granularity == UsageGranularity::day)
    return UsageReferenceLine{targetSeconds, true, QStringLiteral("dashed line = daily target")};
  double sum = 0;
  int count = 0;
  for (double t : binTotals)
    if (t > 0) {
      sum += t;
      ++count;
    }
  if (count == 0) return std::nullopt;
  return UsageReferenceLine{sum / count, false, QStringLiteral("dashed line = average")};
}

QString usageChartCaption(const std::optional<UsageReferenceLine>& line, UsageGranularity granularity) {
  QStringList parts;
  if (line) parts << line->description;
  if (granularity != UsageGranularity::hour) parts << QStringLiteral("tap a bar to break it down");
  return parts.join(QStringLiteral("  -  "));
}

UsageStats usageStats(UsageGranularity granularity, const QList<double>& binTotals) {
  UsageStats s;
  int nonEmpty = 0;
  std::optional<int> best;
  for (int i = 0; i < binTotals.size(); ++i) {
    s.total += binTotals[i];
    if (binTotals[i] > 0) ++nonEmpty;
    if (!best || binTotals[i] > binTotals[*best]) best = i;
  }
  s.average = nonEmpty > 0 ? s.total / nonEmpty : 0;
  s.averageLabel = granularity == UsageGranularity::week  ? QStringLiteral("Avg/week")
                   : granularity == UsageGranularity::day ? QStringLiteral("Avg/day")
                                                          : QStringLiteral("Avg/hr");
  if (best && binTotals[*best] > 0) s.peak = best;
  return s;
}

QString usageMinutesText(double seconds) {
  return SecondsFormat::toHourMin(qint64(std::llround(seconds / 60)));
}

double usageShare(double seconds, double totalSeconds) {
  return totalSeconds > 0 ? seconds / totalSeconds : 0;
}

QString usagePercentText(double share) {
  return QString::number(std::llround(share * 100)) + QStringLiteral(" %");
}

QString usageEntryDuration(double seconds) {
  const qint64 m = std::llround(seconds / 60);
  return m >= 60 ? SecondsFormat::toHourMin(m) : QString::number(m) + QStringLiteral("min");
}

QString usageBubbleValue(double seconds) {
  const qint64 m = std::llround(seconds / 60);
  return m < 1 ? QStringLiteral("No usage") : SecondsFormat::toHourMin(m);
}

QDate usagePickedDay(const QDateTime& now, std::optional<int> selected) {
  return now.toLocalTime().date().addDays(-(6 - selected.value_or(6)));
}

}  // namespace pm
