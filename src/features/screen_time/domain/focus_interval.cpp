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

}  // namespace pm
