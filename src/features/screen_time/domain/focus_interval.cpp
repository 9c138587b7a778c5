#include "features/screen_time/domain/focus_interval.h"

namespace pm {

QList<FocusInterval> mergeIntervals(QList<FocusInterval> intervals) {
  intervals.removeIf([](const FocusInterval& i) { return !(i.end > i.start); });
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const FocusInterval& x, const FocusInterval& y) { return x.start < y.start; });
  QList<FocusInterval> out;
  for (const FocusInterval& i : intervals) {
    if (!out.isEmpty() && !(i.start > out.back().end)) {
      out.back().end = std::max(out.back().end, i.end);
    } else {
      out.append(i);
    }
  }
  return out;
}

QList<FocusInterval> intersectIntervals(const QList<FocusInterval>& a, const QList<FocusInterval>& b) {
  const QList<FocusInterval> left = mergeIntervals(a);
  const QList<FocusInterval> right = mergeIntervals(b);
  QList<FocusInterval> out;
  for (const FocusInterval& x : left) {
    for (const FocusInterval& y : right) {
      const double start = std::max(x.start, y.start);
      const double end = std::min(x.end, y.end);
      if (end > start) out.append(FocusInterval{start, end});
    }
  }
  return out;
}

}  // namespace pm
