#pragma once

#include "features/home/domain/day_repartition.h"
#include "features/home/domain/time_window.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"

#include <QDate>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace pm {

// How a month sits in the calendar's grid of seven columns, weeks starting on Monday.
struct MonthGridLayout {
  int leading = 0;  // empty cells before day 1
  int days = 0;
  int rows = 0;
  bool operator==(const MonthGridLayout&) const = default;
};
MonthGridLayout monthGridLayout(const QDate& anyDayOfMonth);

// Room kept beside the grid's seven columns.
inline constexpr double kMonthGridInset = 16;

// A cell's size in the grid's space: the columns share the width less the inset, the rows share the
// height but a cell is never taller than wide. None while the space leaves a cell no width or height.
std::optional<QSizeF> monthCellSize(QSizeF available, int rows);

// The part of a day's work time before its split (the earliest valid exam, else the midday minute),
// 0.5 when the day has no work time at all.
double morningFraction(const QList<TimeWindow>& windows, int middayMinute, const QList<ExamBlock>& exams);

// What one build of the calendar shows of each day of a month, from the month's plans and exams (one
// query per kind, grouped here by day key in store order).
struct CalendarDay {
  QDate date;
  QList<RepartitionSlice> slices;
  double morningShare = 0.5;
  bool hasExam = false;
};
QList<CalendarDay> monthCalendarDays(const QDate& anyDayOfMonth, const QList<PlannedHours>& monthPlans,
                                     const QList<ExamBlock>& monthExams, const QList<TimeWindow>& windows,
                                     int middayMinute);

// 0 (morning) for a tap above the share, 1 (afternoon) from the share down.
int tapPeriod(double fraction, double share);

// One half-day write of a tap: the topic it is given, or none to clear it.
struct PeriodWrite {
  int period = 0;
  std::optional<QString> topicId;
  bool operator==(const PeriodWrite&) const = default;
};

// What a tap on a day writes, in order, given the day's plans in store order. With a topic chosen, a
// half-day that already holds it is cleared, and an empty day takes the topic on both halves; without
// one, the tapped half-day is cleared.
QList<PeriodWrite> dayTapWrites(const QList<PlannedHours>& dayPlans, double fraction, double share,
                                const std::optional<QString>& selectedTopic);

// The topic of a half-day: that of the day's first plan of the period, in store order.
std::optional<QString> periodTopic(const QList<PlannedHours>& dayPlans, int period);

// The exam sheet's times after a new start is picked: an end not after the start moves to an hour
// after it (past midnight when it must: 23:30 gives 24:30).
struct ExamTimes {
  int start = 540;
  int end = 660;
  bool operator==(const ExamTimes&) const = default;
};
ExamTimes examTimesWithStart(ExamTimes times, int start);
// "Add exam" adds only with a topic and a start before the end.
bool examCanBeAdded(const std::optional<QString>& topicId, ExamTimes times);

}  // namespace pm
