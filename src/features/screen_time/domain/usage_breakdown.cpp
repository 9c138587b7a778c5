#include "features/screen_time/domain/usage_breakdown.h"

#include <algorithm>
#include <cmath>

namespace pm {

QList<SecondsByCategory> binSegmentsByHour(
    const QList<UsageSegment>& segments,
    const std::function<std::optional<QString>(const QString&)>& categoryOf, double dayStart, double dayEnd) {
  QList<SecondsByCategory> bins(24);
  for (const UsageSegment& segment : segments) {
    double s = std::max(segment.start, dayStart);
    const double e = std::min(segment.end, dayEnd);
    if (!(s < e)) continue;
    const std::optional<QString> category = categoryOf(segment.bundleId);
    while (s < e) {
      const double index = std::floor((s - dayStart) / 3600.0);
      const double pieceEnd = std::min(dayStart + (index + 1) * 3600.0, e);
      bins[std::clamp(int(index), 0, 23)][category] += pieceEnd - s;
      s = pieceEnd;
    }
  }
  return bins;
}

}  // namespace pm
