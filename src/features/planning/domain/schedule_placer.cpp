#include "features/planning/domain/schedule_placer.h"

#include "features/planning/domain/day_minutes.h"

#include <algorithm>

namespace pm {

namespace {
bool valid(const ExamBlock& e) { return e.startMin < e.endMin; }
}  // namespace

QList<TimeWindow> SchedulePlacer::subtractExams(const QList<TimeWindow>& windows, const QList<ExamBlock>& exams) {
  QList<TimeWindow> current = windows;
  for (const ExamBlock& e : exams) {
    if (!valid(e)) continue;
    QList<TimeWindow> next;
    for (const TimeWindow& w : current) {
      if (w.start < e.endMin && e.startMin < w.end) {
        if (w.start < e.startMin) next.append(TimeWindow{w.start, static_cast<int>(e.startMin)});
        if (e.endMin < w.end) next.append(TimeWindow{static_cast<int>(e.endMin), w.end});
      } else {
        next.append(w);
      }
    }
    current = std::move(next);
  }
  return current;
}

std::pair<QList<TimeWindow>, QList<TimeWindow>> SchedulePlacer::splitDay(const QList<TimeWindow>& windows, int split,
                                                                         const QList<ExamBlock>& exams) {
  QList<ExamBlock> validExams;
  for (const ExamBlock& e : exams)
    if (valid(e)) validExams.append(e);
  qint64 s = split;
  for (const ExamBlock& e : validExams) {
    if (&e == &validExams.front() || e.startMin < s) s = e.startMin;
  }
  // A window past the day's last minute runs into the next day: its blocks are placed from the minutes.
  QList<TimeWindow> current = windows.isEmpty() ? QList<TimeWindow>{defaultDay} : windows;
  if (!validExams.isEmpty()) current = subtractExams(current, validExams);

  std::pair<QList<TimeWindow>, QList<TimeWindow>> out;
  for (const TimeWindow& w : current) {
    if (w.end > s && w.start < s) {
      out.first.append(TimeWindow{w.start, static_cast<int>(s)});
      out.second.append(TimeWindow{static_cast<int>(s), w.end});
    } else if (w.end > s) {
      out.second.append(w);
    } else {
      out.first.append(w);
    }
  }
  return out;
}

QList<PlacedBlock> SchedulePlacer::placePeriods(const QDateTime& day, const QList<PlannedHours>& plans,
                                                const QList<TimeWindow>& windows, const QList<ExamBlock>& exams,
                                                int split) {
  const auto [morning, afternoon] = splitDay(windows, split, exams);
  QList<PlacedBlock> out;
  if (const auto topic = _topicForPeriod(plans, 0)) out += _fill(day, *topic, morning);
  if (const auto topic = _topicForPeriod(plans, 1)) out += _fill(day, *topic, afternoon);
  return out;
}

std::optional<QString> SchedulePlacer::_topicForPeriod(const QList<PlannedHours>& plans, int period) {
  for (const PlannedHours& p : plans)
    if (p.period == period) return p.topicId;
  return std::nullopt;
}

QList<PlacedBlock> SchedulePlacer::_fill(const QDateTime& day, const QString& topicId,
                                         const QList<TimeWindow>& windows) {
  QList<PlacedBlock> out;
  // Built from the day's date and the minute, so a clock change on that day keeps wall times.
  const QDate date = day.toLocalTime().date();
  for (const TimeWindow& w : windows) {
    if (w.start >= w.end) continue;
    out.append(PlacedBlock{topicId, atDayMinute(date, w.start), atDayMinute(date, w.end)});
  }
  return out;
}

}  // namespace pm
