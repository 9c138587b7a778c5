#pragma once

#include "core/domain/category_level.h"
#include "core/domain/tracking_category.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pm {

// One category's summary for today, read by dots, headers and publishers.
struct CategoryProgress {
  TrackingCategory category = TrackingCategory::study;
  double progress = 0.0;        // today's amount as a fraction of the target; may exceed 1
  int streak = 0;               // periods on target in a row (days; weeks for sport)
  QList<double> history;        // fraction per recent period, oldest first, the current one last
  QString label;                // short figure shown beside the progress
  bool tracked = true;          // false when the category is switched off
  std::optional<CategoryLevel> level;  // none when not tracked
  QStringList historyLabels;    // one caption per history value

  bool isLimit() const { return category == TrackingCategory::screenTime; }

  // The summary of a category that is switched off.
  static CategoryProgress untracked(TrackingCategory category);

  bool operator==(const CategoryProgress&) const = default;
};

}  // namespace pm
