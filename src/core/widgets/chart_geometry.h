#pragma once

// The numbers the painted components draw from, kept free of widgets so they are tested without painting.

#include "core/widgets/chart_segment.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>

namespace pm {

// ---- shared ----
inline constexpr int kGrowInMs = 600;

// Sum of the segments' values (children not included).
double segmentSum(const QList<ChartSegment>& segments);
// Whole percent of value over total; 0 when total is not above 0.
int percentOf(double value, double total);
// Flex weight of a share: max(1, value / total × 1000 rounded); total must be above 0.
int shareFlex(double value, double total);
// Lengths of parts with the given flex weights filling `length`, with `gap` between neighbours.
QList<double> flexLengths(const QList<int>& flex, double length, double gap);
double easeOutCubic(double t);

// ---- donut ----
inline constexpr double kRingGap = 3.0;
inline constexpr double kArcOverlap = 0.004;

int donutDepth(const QList<ChartSegment>& segments);

struct DonutRings {
  double radius = 0;
  double hole = 0;
  double ringWidth = 0;
  int depth = 1;
  double outerRadius(int ring) const { return radius - (ringWidth + kRingGap) * (depth - ring - 1); }
  double middleRadius(int ring) const { return outerRadius(ring) - ringWidth / 2; }
};
DonutRings donutRings(double side, int depth);

// One painted arc; angles in radians, clockwise from the x axis (screen coordinates).
struct DonutArc {
  double start = 0;
  double sweep = 0;
  double inner = 0;
  double outer = 0;
  int ring = 0;
  const ChartSegment* segment = nullptr;
  bool ghost = false;  // a leaf's faded echo on the next ring; never hit
};

// Every arc of a donut at grow-in value t, in paint order. Pointers refer into `segments`.
QList<DonutArc> layoutDonut(const QList<ChartSegment>& segments, double side, double t);
// The segment under p (chart coordinates), searching the last painted first; ghosts are ignored.
const ChartSegment* donutHit(const QList<DonutArc>& arcs, QPointF p, double side);

// ---- bubbles ----
// The bubble's size limited to the screen less 4 on each side.
QSizeF capBubbleSize(QSizeF bubble, QSizeF screen, bool capHeight = true);
// Donut bubble at the pointer: centred above it (below when no room), kept 4 inside the screen.
QPointF pointerBubblePosition(QPointF pointer, QSizeF bubble, QSizeF screen);
// Info bubble beside a child rectangle (overlay coordinates).
QPointF overlayBubblePosition(const QRectF& child, QSizeF bubble, QSizeF overlay, bool preferBelow);

// ---- column chart ----
inline constexpr double kCaptionHeight = 18.0;
inline constexpr double kDashLength = 4.0;
inline constexpr double kDashPeriod = 7.0;

// The scale's top: the largest of 0, the target and every column total.
double columnScaleTop(const QList<BarColumn>& columns, std::optional<double> target);
// The target line's y measured from the top of a bar area of height `barArea`, or none when not drawn.
std::optional<double> targetLineY(std::optional<double> target, double scaleTop, double barArea);
// The dashes [x0, x1] across a line of `width`.
QList<std::pair<double, double>> dashSpans(double width);

struct ColumnBar {
  bool stub = true;     // no amount: a 14 × 3 stub stands in
  double height = 3;    // the bar's height (stub: 3)
  double width = 14;
};
ColumnBar columnBar(double columnTotal, double scaleTop, double barArea, double t);

// ---- overflow progress bar ----
struct OverflowLayout {
  double k = 0;         // intensity
  double x1 = 0;        // the 100 % mark
  double overflow = 0;  // width drawn past the mark
  bool drawsOverflow = false;
};
OverflowLayout overflowLayout(double value, double width, double entry);
// Raises HSL saturation by 0.15 and lightness by 0.08.
QColor vividColor(const QColor& color);
// Strength of the glows: pulse × (0.6 k + 0.4).
double overflowGlowStrength(double phi, bool animate, double k);
// Left edge of the shimmer band.
double shimmerLeft(double x1, double overflow, double phi, double k);

struct Spark {
  QPointF position;
  QPointF tail;
  double size = 0;
  double haloOpacity = 0;
  double trailOpacity = 0;
  double coreOpacity = 0;
};
QList<Spark> overflowSparks(double x1, double overflow, double height, double k, double phi, double seed);

// ---- scroll time picker ----
enum class ScrollTimePickerMode { duration, timeOfDay };
inline constexpr double kWheelRowHeight = 44.0;

// 0, step, 2 × step, … while below 60 (step limited to 1 … 60).
QList<int> minuteItems(int minuteStep);

struct PickerStart {
  int hours = 0;
  int minutes = 0;
  int hourRow = 0;
  int minuteRow = 0;
};
PickerStart scrollPickerStart(int initialMinutes, int maxHours, int minuteStep);
QString pickerValueText(ScrollTimePickerMode mode, int hours, int minutes);
// The row centred at a scroll offset (rows from 0), snapped to a whole row.
int wheelRowAt(double offset, double rowHeight, int rowCount);

}  // namespace pm
