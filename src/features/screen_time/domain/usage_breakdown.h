#pragma once

#include "features/screen_time/domain/app_category.h"
#include "features/stats/domain/study_figures.h"  // hourLabel
#include "platform/usage_tracker_channel.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace pm {

// Seconds per category id; none for uncategorised usage.
using SecondsByCategory = std::map<std::optional<QString>, double>;

// One bar of the usage-over-time chart.
struct UsageBin {
  QString label;
  QString rangeLabel;
  bool isCurrent = false;
  std::optional<QDate> date;  // the day, or the week's Monday; none for hourly bars
  SecondsByCategory secondsByCategory;

  double total() const {
    double sum = 0;
    for (const auto& [id, seconds] : secondsByCategory) sum += seconds;
    return sum;
  }
};

struct UsageBreakdown {
  QList<UsageBin> bins;
  QList<AppCategory> categories;
  bool hasData = false;
  QString title;
};

// Splits segments into hourly maps from dayStart to dayEnd (a logical day: 23, 24 or 25 hours). A
// piece ends at the next whole hour after dayStart; the hours past the 24th all land in the last map.
QList<SecondsByCategory> binSegmentsByHour(
    const QList<UsageSegment>& segments,
    const std::function<std::optional<QString>(const QString&)>& categoryOf, double dayStart, double dayEnd);

}  // namespace pm
