#pragma once

#include "core/widgets/chart_segment.h"
#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/categorized_usage.h"
#include "features/screen_time/domain/usage_breakdown.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pm {

inline constexpr QRgb kUncategorizedColor = 0xFF9E9E9E;
using DetectedAppLookup = std::function<std::optional<DetectedApp>(const QString& bundleId)>;

// A group's name ("Uncategorized" without a category) and colour (grey without one).
QString usageGroupName(const CategorizedUsage& group);
QColor usageGroupColor(const CategorizedUsage& group);

// The donut's tree of one group: the category, then its subcategories ("Other" for the share without
// one) with their applications, or its applications directly when it has no subcategory share.
ChartSegment usageGroupSegment(const CategorizedUsage& group, const DetectedAppLookup& lookup);

// The bars of the usage-over-time chart (taps not set) and the legend of the categories that had a
// segment, in the order they first appeared.
struct UsageBars {
  QList<BarColumn> columns;
  QList<ChartSegment> legend;
};
UsageBars usageBars(const UsageBreakdown& breakdown);

}  // namespace pm
