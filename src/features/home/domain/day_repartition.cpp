#include "features/home/domain/day_repartition.h"

#include "features/planning/domain/day_minutes.h"
#include "features/planning/domain/schedule_placer.h"

#include <algorithm>

namespace pm {

namespace {

struct Entry {
  double start;
  double end;
  RepartitionSlice slice;
};

}  // namespace

size_t qHash(const RepartitionSlice& slice, size_t seed) {
  return qHashMulti(seed, slice.topicId, slice.minutes, slice.isExam);
}

QList<RepartitionSlice> _packed(const QList<RepartitionSlice>& slices) {
  QList<RepartitionSlice> out;
  for (const RepartitionSlice& s : slices) {
    if (!(s.minutes > 0)) continue;
    if (!out.isEmpty() && !s.isExam && !out.back().isExam && out.back().topicId == s.topicId) {
      out.back().minutes += s.minutes;
      continue;
    }
    out << s;
  }
  return out;
}

QList<RepartitionSlice> dayRepartition(const QDateTime& day, const QList<PlannedHours>& plans,
                                       const QList<ExamBlock>& exams, const QList<TimeWindow>& windows,
                                       int middayMinute) {
  const QDate date = day.toLocalTime().date();
  QList<Entry> entries;
  for (const PlacedBlock& b : SchedulePlacer::placePeriods(day, plans, windows, exams, middayMinute)) {
    const double start = dayMinuteOf(date, b.start);
    const double end = dayMinuteOf(date, b.end);
    if (!(start < end)) continue;
    entries << Entry{start, end, RepartitionSlice{b.topicId, end - start, false}};
  }
  for (const ExamBlock& e : exams) {
    if (e.startMin >= e.endMin) continue;
    entries << Entry{double(e.startMin), double(e.endMin),
                     RepartitionSlice{e.topicId, double(e.endMin - e.startMin), true}};
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.start < b.start; });

  QList<RepartitionSlice> slices;
  if (windows.isEmpty()) {
    for (const Entry& e : entries) slices << e.slice;
    return _packed(slices);
  }
  for (const TimeWindow& w : windows) {
    double cursor = w.start;
    for (const Entry& e : entries) {
      if (!(e.end > w.start && e.start < w.end)) continue;
      const double start = std::max(e.start, double(w.start));
      const double end = std::min(e.end, double(w.end));
      if (start > cursor) slices << RepartitionSlice{QString(), start - cursor, false};
      slices << RepartitionSlice{e.slice.topicId, end - start, e.slice.isExam};
      cursor = end;
    }
    if (cursor < w.end) slices << RepartitionSlice{QString(), w.end - cursor, false};
  }
  return _packed(slices);
}

}  // namespace pm
