#pragma once

#include "core/domain/timeline_entry.h"

#include <QDate>
#include <QDateTime>
#include <QLineF>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Geometry of the two timelines as plain functions of numbers, tested as tables; the views only
// paint what these return. Lengths are logical pixels.

namespace pm::timeline {

// ---- Week view (columns of days, time running downwards) -------------------------------------------

inline constexpr double kHeaderHeight = 32;
inline constexpr double kMinZoom = 1;
inline constexpr double kMaxZoom = 8;

// The view's four moving numbers and its size.
struct WeekView {
  double viewWidth = 0;
  double viewHeight = 0;  // of the column bodies, without the date header
  double offsetX = 0;
  double columnWidth = 0;  // 0: not set yet
  double zoom = 1;
  double offsetY = 0;
  int columns = 0;
};

// The hour of day of an instant: hour + minute / 60.
double hourOfDay(const QDateTime& t);
// The fraction of a column's height at hour h; hours before `firstHour` count as the next day when
// the frame reaches past midnight.
double hourFracIn(int firstHour, int lastHour, double h);
double effColumnWidth(const WeekView& v);
double clampX(const WeekView& v, double x);
double clampY(const WeekView& v, double y);

// The first horizontal position: seven columns across, the focus column at the right edge.
void initOffset(WeekView& v, int focusIndex);
// The first vertical view from the unresolved columns; `initialHour` none frames the entries.
void initVertical(WeekView& v, const std::vector<std::vector<TimelineEntry>>& columns, int firstHour, int lastHour,
                  std::optional<int> initialHour, const QDateTime& now);

// What a pinch remembers at its start. Focal points are measured from the column area's top-left,
// date header included.
struct WeekPinch {
  double columnWidth = 0;
  double focalColumn = 0;
  double zoom = 1;
  double focalHeight = 0;
};
WeekPinch weekPinchStart(WeekView& v, double focalX, double focalY);
void weekPinchUpdate(WeekView& v, const WeekPinch& start, double focalX, double focalY, double scaleX,
                     double scaleY, double deltaX, double deltaY);

// A bar's vertical place in a column body of height H, or none when it lies outside.
struct BarSpan {
  double top = 0;
  double height = 0;
};
std::optional<BarSpan> weekBar(const TimelineEntry& e, int firstHour, int lastHour, const WeekView& v);
// The y of the grid lines that lie within the body.
QList<double> gridLines(int firstHour, int lastHour, const WeekView& v);
// The hour labels: text and the top of the label.
struct AxisLabel {
  QString text;
  double top = 0;
};
QList<AxisLabel> hourAxisLabels(int firstHour, int lastHour, const WeekView& v);
// The hatch lines of a w × h box.
QList<QLineF> hatchLines(double width, double height);

// ---- Day strip (120 hours across) -------------------------------------------------------------------

inline constexpr double kAxisHours = 120;
inline constexpr double kMinPixelsPerHour = 4;
inline constexpr double kMaxPixelsPerHour = 240;

struct StripView {
  double width = 0;
  double offset = 0;
  double pixelsPerHour = 0;
};

// The midnight two dates before now's date.
QDateTime stripOrigin(const QDateTime& now);
double hoursFromOrigin(const QDateTime& origin, const QDateTime& t);
double stripClamp(const StripView& v, double x);
// The first view: from 45 minutes before the day's usual start to about an hour past now.
void stripInitLayout(StripView& v, const QDateTime& now, int dayStartHour);

struct StripPinch {
  double pixelsPerHour = 0;
  double focalHour = 0;
};
StripPinch stripPinchStart(const StripView& v, double focalX);
void stripPinchUpdate(StripView& v, const StripPinch& start, double focalX, double scale, double deltaX);

// A bar's horizontal place, or none (outside, or of no length).
struct StripBar {
  double left = 0;
  double width = 0;
  double fullWidth = 0;  // b − a, which decides whether the label fits
};
std::optional<StripBar> stripBar(const StripView& v, const QDateTime& origin, const TimelineEntry& e);
// The same for an entry's start and end in hours from the origin, which a view may keep between moves.
std::optional<StripBar> stripBar(const StripView& v, double startHour, double endHour);

int tickStep(const StripView& v);
struct Tick {
  enum Kind { dayMark, labelled, minor };
  Kind kind = minor;
  double x = 0;
  QString label;
};
// The ticks at each elapsed hour from the origin that lie near the band.
std::vector<Tick> stripTicks(const StripView& v, const QDateTime& origin, const QDate& today);

}  // namespace pm::timeline
