#pragma once

#include "core/domain/timeline_entry.h"
#include "features/home/domain/category_settings.h"
#include "features/home/domain/planned_work.h"
#include "features/home/domain/time_window.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/domain/session.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the timelines draw, computed from plain records and an injected now. Days are calendar dates
// and "day + N minutes" is the local wall time of that date, so a clock change never moves a planned
// 09:00 exam.

namespace pm {

using TopicsById = QHash<QString, Topic>;
using EntryColumns = std::vector<std::vector<TimelineEntry>>;

// One day's plans and exams, as the planning repositories file them under the day's key.
struct DayPlan {
  QList<ExamBlock> exams;  // by start minute
  QList<PlannedHours> plans;
};

// Everything the two timeline computations read, taken from the store once.
struct TimelineRecords {
  std::vector<Session> sessions;  // store order; those near the days shown are enough
  QList<SleepRecord> nights;      // store order
  TopicsById topics;              // archived topics included
  CategorySettings settings;
  std::function<DayPlan(const QString& dateKey)> dayPlan;  // none: no plans
};

TopicsById topicsById(const QList<Topic>& topics);

// A finished session as an entry; a session whose end is not after its start is zero-length.
TimelineEntry sessionToEntry(const Session& session, const TopicsById& topics, const QMap<QString, Argb>& sportColors);

// A night as a recorded sleep entry (automatic when its source starts with "auto").
TimelineEntry sleepToEntry(const SleepRecord& night);

// The planned entries of one day, clipped at `now`: exams, placed blocks (blocus only), screen-time
// windows, then the scheduled sleep starting that evening unless that night is already recorded.
std::vector<TimelineEntry> plannedEntriesForDay(const QDate& day, const QList<ExamBlock>& exams,
                                                const QList<PlannedHours>& plans, bool hasSleepRecord,
                                                const QDateTime& now, const QList<TimeWindow>& screenTimeWindows,
                                                const CategorySettings& settings, const TopicsById& topics,
                                                const QList<TimeWindow>& workWindows);

// Sessions by the date key of their local start, each list in input order.
QHash<QString, std::vector<Session>> bucketSessionsByDay(const std::vector<Session>& sessions);

// The day strip: two days back to the end of tomorrow, sorted by start.
std::vector<TimelineEntry> todayTimelineEntries(const QDateTime& now, const TimelineRecords& records);

// The 29 columns, 14 days back to 14 days ahead (column 14 is today), each sorted by start.
EntryColumns weekTimelineColumns(const QDateTime& now, const TimelineRecords& records);
// The 29 dates of those columns.
QList<QDate> weekTimelineDays(const QDateTime& now);

// The first of today's placed blocks and exams (in every focus mode) that ends after now.
std::optional<PlannedWork> nextPlannedWork(const QDateTime& now, const DayPlan& today, const CategorySettings& settings,
                                           const TopicsById& topics);

// Splits (shiftHour 0) or moves (any other shiftHour) the sleep entries that cross midnight, on a
// copy of the columns; `days` gives each column's date.
EntryColumns resolveOvernightSleep(const QList<QDate>& days, const EntryColumns& columns, int shiftHour);

}  // namespace pm
