#include "features/screen_time/presentation/usage_segments.h"

#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "features/home/presentation/category_screen_frame.h"
#include "features/screen_time/domain/usage_view_rules.h"

#include <QSet>

#include <cmath>

namespace pm {

namespace {
QString valueText(double seconds) { return SecondsFormat::secondsToHourMin(std::llround(seconds)); }

ChartSegment appSegment(const AppUsageEntry& entry, const QColor& color, const DetectedAppLookup& lookup) {
  ChartSegment s = makeSegment(entry.appName, entry.seconds, color, valueText(entry.seconds));
  if (lookup)
    if (const auto app = lookup(entry.bundleId); app && app->icon && !app->icon->isEmpty())
      s.iconBytes = *app->icon;
  return s;
}
}  // namespace

QString usageGroupName(const CategorizedUsage& group) {
  return group.category ? group.category->name : QStringLiteral("Uncategorized");
}

QColor usageGroupColor(const CategorizedUsage& group) {
  return QColor::fromRgba(group.category ? QRgb(group.category->colorValue) : kUncategorizedColor);
}

ChartSegment usageGroupSegment(const CategorizedUsage& group, const DetectedAppLookup& lookup) {
  const QColor color = usageGroupColor(group);
  ChartSegment out = makeSegment(usageGroupName(group), group.seconds, color, valueText(group.seconds));
  if (!group.subs.isEmpty()) {
    for (const SubcategorizedUsage& sub : group.subs) {
      const QColor subColor =
          sub.subcategory ? QColor::fromRgba(QRgb(sub.subcategory->colorValue)) : withAlpha(color, 0.4);
      ChartSegment child = makeSegment(sub.subcategory ? sub.subcategory->name : QStringLiteral("Other"),
                                       sub.seconds, subColor, valueText(sub.seconds));
      for (const AppUsageEntry& e : sub.entries)
        child.children.append(appSegment(e, withAlpha(subColor, 0.75), lookup));
      out.children.append(child);
    }
  } else {
    for (const AppUsageEntry& e : group.entries)
      out.children.append(appSegment(e, withAlpha(color, 0.6), lookup));
  }
  return out;
}

UsageBars usageBars(const UsageBreakdown& breakdown) {
  UsageBars out;
  QSet<QString> listed;
  for (const UsageBin& bin : breakdown.bins) {
    BarColumn column;
    column.label = bin.label;
    column.highlighted = bin.isCurrent;
    for (const AppCategory& category : breakdown.categories) {
      const auto it = bin.secondsByCategory.find(category.id);
      if (it == bin.secondsByCategory.end() || it->second <= 0) continue;
      const QColor color = QColor::fromRgba(QRgb(category.colorValue));
      column.segments.append(makeSegment(category.name, it->second, color));
      if (!listed.contains(category.id)) {
        listed.insert(category.id);
        out.legend.append(makeSegment(category.name, 0, color));
      }
    }
    const auto uncat = bin.secondsByCategory.find(std::nullopt);
    if (uncat != bin.secondsByCategory.end() && uncat->second > 0) {
      const QColor grey = QColor::fromRgba(kUncategorizedColor);
      column.segments.append(makeSegment(QStringLiteral("Uncategorized"), uncat->second, grey));
      if (!listed.contains(QStringLiteral("__uncat__"))) {
        listed.insert(QStringLiteral("__uncat__"));
        out.legend.append(makeSegment(QStringLiteral("Uncategorized"), 0, grey));
      }
    }
    column.bubbleTitle = bin.rangeLabel;
    column.bubbleDetail = usageBubbleValue(bin.total());
    out.columns.append(column);
  }
  return out;
}

}  // namespace pm
