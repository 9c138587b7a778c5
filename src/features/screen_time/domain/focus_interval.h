#pragma once

#include <QDebug>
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

inline QDebug operator<<(QDebug d, const FocusInterval& i) {
  QDebugStateSaver saver(d);
  d.nospace() << "FocusInterval(" << i.start << ", " << i.end << ")";
  return d;
}

// Drops empty intervals, sorts by start and folds the ones that overlap or touch.
QList<FocusInterval> mergeIntervals(QList<FocusInterval> intervals);
// The parts of A outside B.
QList<FocusInterval> subtractIntervals(const QList<FocusInterval>& a, const QList<FocusInterval>& b);
// The parts common to A and B.
QList<FocusInterval> intersectIntervals(const QList<FocusInterval>& a, const QList<FocusInterval>& b);
double totalSeconds(const QList<FocusInterval>& intervals);

}  // namespace pm
