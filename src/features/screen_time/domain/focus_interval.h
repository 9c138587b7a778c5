#pragma once

#include <QList>

#include <algorithm>

namespace pm {

// A span in seconds since the epoch.
struct FocusInterval {
  double start = 0;
  double end = 0;
  double seconds() const { return std::max(0.0, end - start); }
  bool operator==(const FocusInterval&) const = default;
};

// Drops empty intervals, sorts by start and folds the ones that overlap or touch.
QList<FocusInterval> mergeIntervals(QList<FocusInterval> intervals);

}  // namespace pm
