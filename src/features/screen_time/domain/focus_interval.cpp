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

QList<FocusInterval> subtractIntervals(const QList<FocusInterval>& a, const QList<FocusInterval>& b) {
  const QList<FocusInterval> left = mergeIntervals(a);
  const QList<FocusInterval> right = mergeIntervals(b);
  QList<FocusInterval> out;
  // Both lists are sorted and disjoint: the first b that can still overlap only moves forward.
  qsizetype first = 0;
  for (const FocusInterval& x : left) {
    double c = x.start;
    while (first < right.size() && right[first].end <= c) ++first;
    for (qsizetype j = first; j < right.size() && c < x.end; ++j) {
      const FocusInterval& y = right[j];
      if (y.end <= c) continue;
      if (y.start >= x.end) break;
      if (c < y.start) out.append({c, y.start});
      c = std::max(c, y.end);
    }
    if (c < x.end) out.append({c, x.end});
  }
  return out;
}

QList<FocusInterval> intersectIntervals(const QList<FocusInterval>& a, const QList<FocusInterval>& b) {
  const QList<FocusInterval> left = mergeIntervals(a);
  const QList<FocusInterval> right = mergeIntervals(b);
  QList<FocusInterval> out;
  for (const FocusInterval& x : left)
    for (const FocusInterval& y : right) {
      const double start = std::max(x.start, y.start);
      const double end = std::min(x.end, y.end);
      if (start < end) out.append({start, end});
    }
  return out;
}

double totalSeconds(const QList<FocusInterval>& intervals) {
  double sum = 0;
  for (const FocusInterval& i : intervals) sum += i.seconds();
  return sum;
}

}  // namespace pm
