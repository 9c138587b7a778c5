#pragma once

#include "features/stats/domain/study_figures.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

namespace pm {

// "Today vs past days": the study accumulated through each of the last seven logical days, x in
// minutes after the day's cut-off hour (0 … 1,440) and y in seconds since then.
struct AccumulatedDay {
  QDate date;             // the logical day
  QList<QPointF> points;  // empty: the day has no line
};
using AccumulatedWeek = std::array<AccumulatedDay, 7>;  // oldest first; the last is today

// The seven days end where the next date's cut-off hour begins (calendar dates, so a day of 23 or 25
// hours keeps its own length); a point past minute 1,440 of a 25-hour day is held at the axis's end.
AccumulatedWeek accumulatedStudy(const StudySpans& study, int cutoffHour, const QDateTime& now);

inline constexpr double kAccumulatedMaxX = 1440;

// The y axis's top: 1.1 × the larger of the target and the highest point, 3,600 when both are 0.
double accumulatedYTop(const AccumulatedWeek& week, double targetSeconds);
// Left labels: whole minutes and "m", nothing for 0.
QString accumulatedYLabel(double seconds);
// Bottom labels (every 180 minutes): the clock hour and "h", counted from the cut-off hour.
QString accumulatedXLabel(double minute, int cutoffHour);
// A day's line: opaque for the selected day, fainter the older it is for the others.
double accumulatedLineOpacity(int index, bool selected);
// The tooltip of a point: the day ("Today" or "d MMM") and the time, with its share of the target.
QStringList accumulatedTooltip(const QDate& date, bool isToday, double seconds, double targetSeconds);

}  // namespace pm
