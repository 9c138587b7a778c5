#include "core/widgets/chart_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pm {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Clamps to lo … hi, or gives lo when hi is smaller (a box too small for its content).
double clampOrLow(double v, double lo, double hi) { return hi < lo ? lo : std::clamp(v, lo, hi); }

double fract(double y) { return y - std::floor(y); }
double sparkHash(double x) { return fract(std::sin(x * 127.1 + 311.7) * 43758.5453); }

}  // namespace

double segmentSum(const QList<ChartSegment>& segments) {
  double sum = 0;
  for (const auto& s : segments) sum += s.value;
  return sum;
}

int percentOf(double value, double total) {
  if (!(total > 0)) return 0;
  return int(std::lround(value / total * 100.0));
}

int shareFlex(double value, double total) {
  if (!(total > 0)) return 1;
  return std::max(1, int(std::lround(value / total * 1000.0)));
}

QList<double> flexLengths(const QList<int>& flex, double length, double gap) {
  QList<double> out;
  if (flex.isEmpty()) return out;
  double sum = 0;
  for (int f : flex) sum += f;
  const double available = std::max(0.0, length - gap * double(flex.size() - 1));
  for (int f : flex) out.append(sum > 0 ? available * f / sum : 0.0);
  return out;
}

double easeOutCubic(double t) {
  t = std::clamp(t, 0.0, 1.0) - 1.0;
  return t * t * t + 1.0;
}

int donutDepth(const QList<ChartSegment>& segments) {
  int deepest = 0;
  for (const auto& s : segments) {
    if (!s.children.isEmpty()) deepest = std::max(deepest, donutDepth(s.children));
  }
  return 1 + deepest;
}

DonutRings donutRings(double side, int depth) {
  DonutRings r;
  r.depth = std::max(1, depth);
  r.radius = side / 2.0;
  r.hole = (r.depth == 1 ? 0.42 : 0.4) * r.radius;
  r.ringWidth = (r.radius - r.hole - kRingGap * (r.depth - 1)) / r.depth;
  return r;
}

QList<DonutArc> layoutDonut(const QList<ChartSegment>& segments, double side, double t) {
  QList<DonutArc> arcs;
  if (!(segmentSum(segments) > 0)) return arcs;
  const DonutRings rings = donutRings(side, donutDepth(segments));

  auto drawLevel = [&](auto&& self, const QList<ChartSegment>& list, int ring, double a0, double span) -> void {
    const double sum = segmentSum(list);
    if (!(sum > 0) || ring >= rings.depth) return;
    double angle = a0;
    for (const ChartSegment& seg : list) {
      const double sweep = seg.value / sum * span;
      if (!(sweep > 0)) continue;
      const double outer = rings.outerRadius(ring);
      arcs.append({angle, sweep, outer - rings.ringWidth, outer, ring, &seg, false});
      if (ring + 1 < rings.depth) {
        if (!seg.children.isEmpty()) {
          self(self, seg.children, ring + 1, angle, sweep);
        } else {
          const double ghostOuter = rings.outerRadius(ring + 1);
          arcs.append({angle, sweep, ghostOuter - rings.ringWidth, ghostOuter, ring + 1, &seg, true});
        }
      }
      angle += sweep;
    }
  };
  drawLevel(drawLevel, segments, 0, -std::numbers::pi / 2.0, std::clamp(t, 0.0, 1.0) * kTwoPi);
  return arcs;
}

const ChartSegment* donutHit(const QList<DonutArc>& arcs, QPointF p, double side) {
  const QPointF d = p - QPointF(side / 2.0, side / 2.0);
  const double r = std::hypot(d.x(), d.y());
  const double theta = std::atan2(d.y(), d.x());
  for (auto it = arcs.crbegin(); it != arcs.crend(); ++it) {
    if (it->ghost) continue;
    if (r < it->inner || r > it->outer) continue;
    double delta = theta - it->start;
    while (delta < 0) delta += kTwoPi;
    while (delta > kTwoPi) delta -= kTwoPi;
    if (delta <= it->sweep) return it->segment;
  }
  return nullptr;
}

QSizeF capBubbleSize(QSizeF bubble, QSizeF screen, bool capHeight) {
  return {std::min(bubble.width(), std::max(0.0, screen.width() - 8)),
          capHeight ? std::min(bubble.height(), std::max(0.0, screen.height() - 8)) : bubble.height()};
}

QPointF pointerBubblePosition(QPointF pointer, QSizeF bubble, QSizeF screen) {
  const double x = clampOrLow(pointer.x() - bubble.width() / 2, 4, screen.width() - bubble.width() - 4);
  double y = pointer.y() - bubble.height() - 12;
  if (y < 4) y = pointer.y() + 12;
  y = clampOrLow(y, 4, screen.height() - bubble.height() - 4);
  return {x, y};
}

QPointF overlayBubblePosition(const QRectF& child, QSizeF bubble, QSizeF overlay, bool preferBelow) {
  const double x = clampOrLow(child.center().x() - bubble.width() / 2, 4, overlay.width() - bubble.width() - 4);
  const double below = child.bottom() + 6;
  const double above = child.top() - bubble.height() - 6;
  double y;
  if (preferBelow) {
    y = below + bubble.height() + 4 <= overlay.height() ? below : above;
  } else {
    y = above >= 4 ? above : below;
  }
  y = clampOrLow(y, 4, overlay.height() - bubble.height() - 4);
  return {x, y};
}

double columnScaleTop(const QList<BarColumn>& columns, std::optional<double> target) {
  double top = std::max(0.0, target.value_or(0.0));
  for (const auto& c : columns) top = std::max(top, segmentSum(c.segments));
  return top;
}

std::optional<double> targetLineY(std::optional<double> target, double scaleTop, double barArea) {
  if (!target || !(*target > 0) || !(scaleTop > 0)) return std::nullopt;
  const double frac = std::clamp(*target / scaleTop, 0.0, 1.0);
  return barArea - frac * barArea;
}

QList<std::pair<double, double>> dashSpans(double width) {
  QList<std::pair<double, double>> spans;
  for (double x = 0; x < width; x += kDashPeriod) spans.append({x, std::min(x + kDashLength, width)});
  return spans;
}

ColumnBar columnBar(double columnTotal, double scaleTop, double barArea, double t) {
  const double f = scaleTop > 0 ? columnTotal / scaleTop : 0.0;
  if (!(columnTotal > 0) || !(f > 0)) return {};
  return {false, std::clamp(f * barArea * t, 2.0, std::max(barArea, 2.0)), 16.0};
}

OverflowLayout overflowLayout(double value, double width, double entry) {
  OverflowLayout l;
  l.k = std::clamp((value - 1.0) * 1.5, 0.0, 1.0);
  l.x1 = value > 1.0 ? width / value : width;
  l.overflow = (width - l.x1) * entry;
  l.drawsOverflow = l.overflow > 0.5;
  return l;
}

QColor vividColor(const QColor& color) {
  const QColor hsl = color.toHsl();
  const float h = std::max(0.0f, hsl.hslHueF());
  const float s = std::clamp(hsl.hslSaturationF() + 0.15f, 0.0f, 1.0f);
  const float l = std::clamp(hsl.lightnessF() + 0.08f, 0.0f, 1.0f);
  return QColor::fromHslF(h, s, l, color.alphaF()).toRgb();
}

double overflowGlowStrength(double phi, bool animate, double k) {
  const double p = animate ? ((std::sin(kTwoPi * phi) * 0.5 + 0.5) * 0.45 + 0.55) : 0.8;
  return p * (0.6 * k + 0.4);
}

double shimmerLeft(double x1, double overflow, double phi, double k) {
  const double u = 0.5 * overflow;
  const double m = fract(phi * (1.1 * k + 0.9));
  return x1 - 1.5 * u + (2 * u + overflow) * m;
}

QList<Spark> overflowSparks(double x1, double overflow, double height, double k, double phi, double seed) {
  QList<Spark> sparks;
  if (!(height > 0)) return sparks;
  const double a = 0.6 * k + 0.4;
  const int n = int(std::lround(std::max(3.0, std::min(16.0, overflow / height * a))));
  const double base = std::round(seed * 7919.0);
  for (int i = 0; i < n; ++i) {
    const double key = base + i;
    const double r1 = sparkHash(key), r2 = sparkHash(key + 97), r3 = sparkHash(key + 191),
                 r4 = sparkHash(key + 277), r5 = sparkHash(key + 359);
    const double life = fract(r2 + phi);
    const double angle = kTwoPi * r5;
    const double twinkle = std::sin(3.0 * kTwoPi * (r4 + phi)) * 0.3 + 0.7;
    const double fade = (1 - life) * (1 - life);
    const double distance = (2 * k + 2.4) * height * (0.7 * r3 + 0.5) * (1 - fade);
    const double x = x1 + r1 * overflow + std::cos(angle) * distance;
    const double y = height / 2 + std::sin(angle) * distance + 1.5 * height * life * life;
    Spark s;
    s.position = {x, y};
    s.tail = {x - std::cos(angle) * height * fade, y - std::sin(angle) * height * fade};
    s.size = (0.4 * r3 + 0.28) * height * fade + 0.5;
    s.haloOpacity = 0.3 * fade * twinkle;
    s.trailOpacity = 0.25 * fade;
    s.coreOpacity = 0.95 * fade * twinkle;
    sparks.append(s);
  }
  return sparks;
}

QList<int> minuteItems(int minuteStep) {
  const int step = std::clamp(minuteStep, 1, 60);
  QList<int> items;
  for (int m = 0; m < 60; m += step) items.append(m);
  return items;
}

PickerStart scrollPickerStart(int initialMinutes, int maxHours, int minuteStep) {
  const int step = std::clamp(minuteStep, 1, 60);
  PickerStart s;
  s.hours = std::clamp(initialMinutes / 60, 0, std::max(0, maxHours));
  const int r = ((initialMinutes % 60) + 60) % 60;
  s.minutes = std::clamp(step * ((r + step / 2) / step), 0, 59 - 59 % step);
  s.hourRow = s.hours;
  const QList<int> items = minuteItems(step);
  s.minuteRow = std::max<qsizetype>(0, items.indexOf(s.minutes));
  return s;
}

QString pickerValueText(ScrollTimePickerMode mode, int hours, int minutes) {
  if (mode == ScrollTimePickerMode::timeOfDay) {
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
  }
  if (hours > 0 && minutes > 0) return QStringLiteral("%1h %2min").arg(hours).arg(minutes);
  if (hours > 0) return QStringLiteral("%1h").arg(hours);
  return QStringLiteral("%1min").arg(minutes);
}

int wheelRowAt(double offset, double rowHeight, int rowCount) {
  if (rowCount <= 0 || !(rowHeight > 0)) return 0;
  return std::clamp(int(std::lround(offset / rowHeight)), 0, rowCount - 1);
}

}  // namespace pm
