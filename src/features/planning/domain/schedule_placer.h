#pragma once

#include "features/home/domain/time_window.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace pm {

// One placed study block of a day.
struct PlacedBlock {
  QString topicId;
  QDateTime start;
  QDateTime end;
  bool operator==(const PlacedBlock&) const = default;
};

// Places a day's morning and afternoon topics into the work windows around the day's exams.
// Stateless; reads no store.
class SchedulePlacer {
 public:
  SchedulePlacer() = delete;

  // The working day used when no windows are given: 08:00 to 22:00.
  static constexpr TimeWindow defaultDay{480, 1320};

  // The day's blocks, morning blocks first. `day` is the day's local midnight; `split` a minute.
  static QList<PlacedBlock> placePeriods(const QDateTime& day, const QList<PlannedHours>& plans,
                                         const QList<TimeWindow>& windows, const QList<ExamBlock>& exams,
                                         int split);
  // The morning windows (before the split) and the afternoon windows (from the split on). The earliest
  // valid exam's start replaces the split.
  static std::pair<QList<TimeWindow>, QList<TimeWindow>> splitDay(const QList<TimeWindow>& windows, int split,
                                                                  const QList<ExamBlock>& exams);
  // The windows with the valid exams cut out, in order; nothing is merged or sorted.
  static QList<TimeWindow> subtractExams(const QList<TimeWindow>& windows, const QList<ExamBlock>& exams);

 private:
  static std::optional<QString> _topicForPeriod(const QList<PlannedHours>& plans, int period);
  static QList<PlacedBlock> _fill(const QDateTime& day, const QString& topicId, const QList<TimeWindow>& windows);
};

}  // namespace pm
