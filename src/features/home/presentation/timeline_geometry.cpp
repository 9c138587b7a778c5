#include "features/home/presentation/timeline_geometry.h"

#include "core/utils/larchwell_date_utils.h"

#include <algorithm>
#include <cmath>

namespace pm::timeline {

namespace {
double clampTo(double x, double lo, double hi) { return std::max(lo, std::min(x, hi)); }
}  // namespace

double hourOfDay(const QDateTime& t) {
  const QTime time = t.toLocalTime().time();
  return time.hour() + time.minute() / 60.0;
}

double hourFracIn(int firstHour, int lastHour, double h) {
  if (lastHour <= firstHour) return 0;
  if (lastHour > 24 && h < firstHour) h += 24;
  return clampTo((h - firstHour) / double(lastHour - firstHour), 0, 1);
}

double effColumnWidth(const WeekView& v) {
  if (v.columnWidth != 0) return v.columnWidth;
  return v.viewWidth > 0 ? v.viewWidth / 7 : 40;
}

double clampX(const WeekView& v, double x) {
  const double content = effColumnWidth(v) * v.columns;
  return clampTo(x, 0, std::max(content - v.viewWidth, 0.0));
}

double clampY(const WeekView& v, double y) {
  return clampTo(y, 0, std::max(v.zoom * v.viewHeight - v.viewHeight, 0.0));
}

void initOffset(WeekView& v, int focusIndex) {
  if (v.viewWidth <= 0) return;
  v.columnWidth = v.viewWidth / 7;
  v.offsetX = clampX(v, (focusIndex + 1) * v.columnWidth - v.viewWidth);
}

void initVertical(WeekView& v, const std::vector<std::vector<TimelineEntry>>& columns, int firstHour, int lastHour,
                  std::optional<int> initialHour, const QDateTime& now) {
  double low = 1, high = 0;
  if (!initialHour) {
    for (const auto& column : columns)
      for (const TimelineEntry& e : column) {
        low = std::min(low, hourFracIn(firstHour, lastHour, hourOfDay(e.start)));
        high = std::max(high, hourFracIn(firstHour, lastHour, hourOfDay(e.end)));
      }
  } else {
    const double top = std::max(std::min(hourOfDay(now) + 1, 22.0), double(*initialHour));
    double start = *initialHour;
    for (const auto& column : columns)
      for (const TimelineEntry& e : column) start = std::min(start, clampTo(hourOfDay(e.start), 0, top));
    low = hourFracIn(firstHour, lastHour, start);
    high = hourFracIn(firstHour, lastHour, top);
  }
  if (high <= low) {
    v.zoom = 1;
    v.offsetY = 0;
    return;
  }
  const double a = std::max(low - 0.06, 0.0);
  const double b = std::min(high + 0.06, 1.0);
  v.zoom = clampTo(1 / (b - a), kMinZoom, kMaxZoom);
  v.offsetY = clampY(v, a * v.viewHeight * v.zoom);
}

WeekPinch weekPinchStart(WeekView& v, double focalX, double focalY) {
  if (v.columnWidth == 0) v.columnWidth = v.viewWidth > 0 ? v.viewWidth / 7 : 40;
  return WeekPinch{v.columnWidth, (v.offsetX + focalX) / v.columnWidth, v.zoom,
                   (v.offsetY + focalY - kHeaderHeight) / v.zoom};
}

void weekPinchUpdate(WeekView& v, const WeekPinch& start, double focalX, double focalY, double scaleX, double scaleY,
                     double deltaX, double deltaY) {
  if (scaleX != 1) {
    const double lo = v.viewWidth > 0 ? v.viewWidth / 16 : 20;
    const double hi = v.viewWidth > 0 ? v.viewWidth / 3 : 120;
    v.columnWidth = clampTo(start.columnWidth * scaleX, lo, hi);
    v.offsetX = start.focalColumn * v.columnWidth - focalX;
  }
  if (scaleY != 1) {
    v.zoom = clampTo(start.zoom * scaleY, kMinZoom, kMaxZoom);
    v.offsetY = start.focalHeight * v.zoom - (focalY - kHeaderHeight);
  }
  v.offsetX = clampX(v, v.offsetX - deltaX);
  v.offsetY = clampY(v, v.offsetY - deltaY);
}

std::optional<BarSpan> weekBar(const TimelineEntry& e, int firstHour, int lastHour, const WeekView& v) {
  const double H = v.viewHeight;
  const double C = v.zoom * H;
  const auto y = [&](const QDateTime& t) { return hourFracIn(firstHour, lastHour, hourOfDay(t)) * C - v.offsetY; };
  double top = y(e.start);
  double bottom = e.end > e.start ? y(e.end) : top;
  if (top > bottom) bottom = C - v.offsetY;  // runs past the column's last hour
  if (top >= H || bottom <= 0) return std::nullopt;
  top = clampTo(top, 0, H);
  bottom = clampTo(bottom, 0, H);
  return BarSpan{top + 0.5, clampTo(bottom - top - 1, 3, std::max(H, 3.0))};
}

QList<double> gridLines(int firstHour, int lastHour, const WeekView& v) {
  QList<double> out;
  const int span = lastHour - firstHour;
  if (span <= 0) return out;
  const double C = v.zoom * v.viewHeight;
  for (int i = 0; i < span / 3 - 1; ++i) {
    const double y = (3.0 * i + 3) / span * C - v.offsetY;
    if (y >= 0 && y <= v.viewHeight) out.append(y);
  }
  return out;
}

QList<AxisLabel> hourAxisLabels(int firstHour, int lastHour, const WeekView& v) {
  QList<AxisLabel> out;
  const int span = lastHour - firstHour;
  if (span <= 0) return out;
  for (int h = firstHour; h <= lastHour; h += 3) {
    const double top = double(h - firstHour) / span * v.viewHeight * v.zoom - v.offsetY - 6;
    if (top < -6 || top > v.viewHeight) continue;
    out.append(AxisLabel{QString::number(((h % 24) + 24) % 24), top});
  }
  return out;
}

QList<QLineF> hatchLines(double width, double height) {
  QList<QLineF> out;
  const int n = int(std::ceil((width + height) / 4)) + 2;
  for (int i = -2; i < n; ++i) out.append(QLineF(4.0 * i, 0, 4.0 * i - height, height));
  return out;
}

QDateTime stripOrigin(const QDateTime& now) {
  return LarchwellDateUtils::atHour(now.toLocalTime().date().addDays(-2), 0);
}

double hoursFromOrigin(const QDateTime& origin, const QDateTime& t) { return origin.secsTo(t) / 3600.0; }

double stripClamp(const StripView& v, double x) {
  if (v.pixelsPerHour == 0 || v.width == 0) return 0;
  return clampTo(x, 0, std::max(v.pixelsPerHour * kAxisHours - v.width, 0.0));
}

void stripInitLayout(StripView& v, const QDateTime& now, int dayStartHour) {
  const QDateTime origin = stripOrigin(now);
  const QDate today = now.toLocalTime().date();
  const double start = hoursFromOrigin(origin, LarchwellDateUtils::anchoredStartOfDay(now, dayStartHour));
  const double end = std::max(
      std::min(hoursFromOrigin(origin, LarchwellDateUtils::atHour(today, 22)), hoursFromOrigin(origin, now) + 1),
      start);
  const double span = clampTo(end - start + 1.5, 2, kAxisHours);
  v.pixelsPerHour = clampTo(v.width / span, kMinPixelsPerHour, kMaxPixelsPerHour);
  v.offset = stripClamp(v, (start - 0.75) * v.pixelsPerHour);
}

StripPinch stripPinchStart(const StripView& v, double focalX) {
  return StripPinch{v.pixelsPerHour, v.pixelsPerHour > 0 ? (v.offset + focalX) / v.pixelsPerHour : 0};
}

void stripPinchUpdate(StripView& v, const StripPinch& start, double focalX, double scale, double deltaX) {
  if (scale != 1) {
    v.pixelsPerHour = clampTo(start.pixelsPerHour * scale, kMinPixelsPerHour, kMaxPixelsPerHour);
    v.offset = start.focalHour * v.pixelsPerHour - focalX;
  }
  v.offset = stripClamp(v, v.offset - deltaX);
}

std::optional<StripBar> stripBar(const StripView& v, const QDateTime& origin, const TimelineEntry& e) {
  return stripBar(v, hoursFromOrigin(origin, e.start), hoursFromOrigin(origin, e.end));
}

std::optional<StripBar> stripBar(const StripView& v, double startHour, double endHour) {
  const double a = startHour * v.pixelsPerHour - v.offset;
  const double b = endHour * v.pixelsPerHour - v.offset;
  if (a >= v.width || b <= 0 || b <= a) return std::nullopt;
  const double left = clampTo(a + 1, 0, v.width);
  const double right = clampTo(b - 1, 0, v.width);
  return StripBar{left, clampTo(right - left, 3, std::max(v.width, 3.0)), b - a};
}

int tickStep(const StripView& v) {
  const double visible = v.pixelsPerHour > 0 ? v.width / v.pixelsPerHour : 24;
  return visible <= 6 ? 1 : visible <= 12 ? 2 : 3;
}

std::vector<Tick> stripTicks(const StripView& v, const QDateTime& origin, const QDate& today) {
  std::vector<Tick> out;
  const int step = tickStep(v);
  for (int i = 0; i <= int(kAxisHours); ++i) {
    const double x = i * v.pixelsPerHour - v.offset;
    if (x < -v.pixelsPerHour || x > v.width + v.pixelsPerHour) continue;
    const QDateTime local = origin.addSecs(qint64(i) * 3600).toLocalTime();
    Tick tick;
    tick.x = x;
    if (local.time() == QTime(0, 0)) {
      const qint64 d = today.daysTo(local.date());
      tick.kind = Tick::dayMark;
      tick.label = d == -2  ? QStringLiteral("-2d")
                   : d == -1 ? QStringLiteral("Yest.")
                   : d == 0  ? QStringLiteral("Today")
                             : QStringLiteral("+%1d").arg(d);
    } else if (local.time().minute() == 0 && local.time().hour() % step == 0) {
      tick.kind = Tick::labelled;
      tick.label = QString::number(local.time().hour());
    }
    out.push_back(tick);
  }
  return out;
}

}  // namespace pm::timeline
