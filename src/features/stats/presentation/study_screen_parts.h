#pragma once

#include "core/widgets/chart_segment.h"
#include "features/planning/domain/topic.h"
#include "features/stats/domain/study_stats.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pm {

inline constexpr quint32 kStudyColor = 0xFF4CAF50;

// "Daily focus" for one breakdown: a column per bin stacked by topic, the legend of the topics in the
// order they first appear, and the target line of the view.
struct DailyFocusChart {
  QList<BarColumn> columns;
  QList<ChartSegment> legend;
  std::optional<double> target;  // seconds
};
// `drill` is called with the bin's first day when a column that has one is tapped. Archived topics
// keep their names and colours; an id that no stored topic has is "Topic" in the study colour.
DailyFocusChart dailyFocusChart(const StudyBreakdown& breakdown, StudyGranularity granularity,
                                const QHash<QString, Topic>& topics, int targetMinutes,
                                std::function<void(QDate)> drill = {});
// The daily target in the day view, seven of them in the week view, none by the hour or when 0.
std::optional<double> dailyFocusTarget(StudyGranularity granularity, int targetMinutes);
// A bar's drill: from the week to that week's days, from anything else to that day's hours.
StudyView drillView(StudyGranularity from, const QDate& binStart);
// "No study" under a second, else hours and minutes.
QString studyBubbleDetail(double seconds);

// "When do you study?": by clock hour from the cut-off hour, or by weekday from Monday.
QList<BarColumn> rhythmColumns(const QList<int>& values, bool byWeekday, int cutoffHour);

// "Your focus": the four tiles in one row from 458 wide, else two rows of two.
inline constexpr int kFocusTilesOneRowWidth = 458;
int focusTileRows(int width);
// "Best day: Mon 9 Mar (2h 5m)", or nothing without a best day.
QString bestDayLine(const StudyStats& stats);

}  // namespace pm
