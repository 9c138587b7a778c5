#include "features/planning/domain/plan_calendar.h"

#include "core/utils/larchwell_date_utils.h"
#include "features/planning/domain/schedule_placer.h"

#include <QHash>

#include <algorithm>

namespace pm {

MonthGridLayout monthGridLayout(const QDate& anyDayOfMonth) {
  const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
  MonthGridLayout g;
  g.leading = first.dayOfWeek() - 1;
  g.days = first.daysInMonth();
  g.rows = (g.leading + g.days + 6) / 7;
  return g;
}

std::optional<QSizeF> monthCellSize(QSizeF available, int rows) {
  if (rows <= 0) return std::nullopt;
  const double width = (available.width() - kMonthGridInset) / 7;
  const double rowHeight = available.height() / rows;
  if (!(width > 0) || !(rowHeight > 0)) return std::nullopt;
  // The width-to-height ratio raised to 1: the height used is the row's share, at most the width.
  return QSizeF(width, std::min(width, rowHeight));
}

double morningFraction(const QList<TimeWindow>& windows, int middayMinute, const QList<ExamBlock>& exams) {
  const auto [morningWindows, afternoonWindows] = SchedulePlacer::splitDay(windows, middayMinute, exams);
  double morning = 0, afternoon = 0;
  for (const TimeWindow& w : morningWindows) morning += w.end - w.start;
  for (const TimeWindow& w : afternoonWindows) afternoon += w.end - w.start;
  const double total = morning + afternoon;
  return total > 0 ? morning / total : 0.5;
}

QList<CalendarDay> monthCalendarDays(const QDate& anyDayOfMonth, const QList<PlannedHours>& monthPlans,
                                     const QList<ExamBlock>& monthExams, const QList<TimeWindow>& windows,
                                     int middayMinute) {
  const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
  const int days = first.daysInMonth();
  // Grouped by the days' own keys, as a day's plans are looked up.
  std::vector<QList<PlannedHours>> plans(days + 1);
  std::vector<QList<ExamBlock>> exams(days + 1);
  QHash<QString, int> dayOfKey;
  for (int d = 1; d <= days; ++d) dayOfKey.insert(LarchwellDateUtils::dateKey(first.addDays(d - 1)), d);
  const auto dayOf = [&](const QString& key) { return dayOfKey.value(key, 0); };
  for (const PlannedHours& p : monthPlans)
    if (const int d = dayOf(p.dateKey)) plans[d].append(p);
  for (const ExamBlock& e : monthExams)
    if (const int d = dayOf(e.dateKey)) exams[d].append(e);
  QList<CalendarDay> out;
  out.reserve(days);
  for (int d = 1; d <= days; ++d) {
    CalendarDay day;
    day.date = first.addDays(d - 1);
    day.slices = dayRepartition(QDateTime(day.date, QTime(0, 0)), plans[d], exams[d], windows, middayMinute);
    day.morningShare = morningFraction(windows, middayMinute, exams[d]);
    day.hasExam = !exams[d].isEmpty();
    out << day;
  }
  return out;
}

int tapPeriod(double fraction, double share) { return fraction < share ? 0 : 1; }

std::optional<QString> periodTopic(const QList<PlannedHours>& dayPlans, int period) {
  for (const PlannedHours& p : dayPlans)
    if (p.period == period) return p.topicId;
  return std::nullopt;
}

QList<PeriodWrite> dayTapWrites(const QList<PlannedHours>& dayPlans, double fraction, double share,
                                const std::optional<QString>& selectedTopic) {
  const int period = tapPeriod(fraction, share);
  if (!selectedTopic) return {PeriodWrite{period, std::nullopt}};
  if (dayPlans.isEmpty()) return {PeriodWrite{0, selectedTopic}, PeriodWrite{1, selectedTopic}};
  std::optional<QString> topic = selectedTopic;
  if (periodTopic(dayPlans, period) == selectedTopic) topic.reset();
  return {PeriodWrite{period, topic}};
}

ExamTimes examTimesWithStart(ExamTimes times, int start) {
  times.start = start;
  if (times.start >= times.end) times.end = start + 60;
  return times;
}

bool examCanBeAdded(const std::optional<QString>& topicId, ExamTimes times) {
  return topicId.has_value() && times.start < times.end;
}

}  // namespace pm
