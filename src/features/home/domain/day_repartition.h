#pragma once

#include "features/home/domain/time_window.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

namespace pm {

// One stretch of a day in its cell: a topic's study, an exam, or free time (empty topic id).
struct RepartitionSlice {
  QString topicId;
  double minutes = 0;
  bool isExam = false;
  bool operator==(const RepartitionSlice&) const = default;
};

size_t qHash(const RepartitionSlice& slice, size_t seed = 0);

// The day's placed study blocks and valid exams, by start; with work windows each window is walked in
// order and its gaps become free slices (time between windows is not shown). A placed block counts
// in wall-clock minutes of `day`, as the placer puts it, so blocks and exams line up on a day with a
// clock change. Reads no store.
QList<RepartitionSlice> dayRepartition(const QDateTime& day, const QList<PlannedHours>& plans,
                                       const QList<ExamBlock>& exams, const QList<TimeWindow>& windows,
                                       int middayMinute);

// The joining step: slices without length go; a topic's slice right after one of the same topic, or
// free time after free time, is merged into it; exams never merge.
QList<RepartitionSlice> _packed(const QList<RepartitionSlice>& slices);

}  // namespace pm
