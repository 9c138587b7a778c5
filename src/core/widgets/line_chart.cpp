#include "core/widgets/line_chart.h"

#include "core/theme/app_theme.h"
#include "core/widgets/chart_geometry.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pm {

QRectF lineChartPlot(QSizeF size) {
  return QRectF(kLineChartLeft, 8, std::max(0.0, size.width() - kLineChartLeft - 8),
                std::max(0.0, size.height() - 8 - kLineChartBottom));
}

QPointF lineChartMap(QPointF value, const QRectF& plot, double maxX, double maxY) {
  const double x = maxX > 0 ? value.x() / maxX : 0;
  const double y = maxY > 0 ? value.y() / maxY : 0;
  return {plot.left() + x * plot.width(), plot.bottom() - y * plot.height()};
}

QList<double> lineChartTicks(double max, double step) {
  QList<double> out;
  if (!(step > 0) || !(max >= 0)) return out;
  for (int i = 0;; ++i) {
    const double v = i * step;
    if (v > max + step * 1e-9) break;
    out << v;
  }
  return out;
}

std::optional<double> lineValueAt(const QList<QPointF>& points, double x) {
  if (points.isEmpty() || x < points.front().x() || x > points.back().x()) return std::nullopt;
  // The last point at or before x: a vertical step reads its upper end.
  for (qsizetype i = points.size() - 1; i >= 0; --i) {
    if (points[i].x() > x) continue;
    if (i + 1 >= points.size() || points[i + 1].x() == points[i].x()) return points[i].y();
    const QPointF a = points[i], b = points[i + 1];
    return a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
  }
  return points.front().y();
}

QList<QPointF> lineBetween(const QList<QPointF>& from, const QList<QPointF>& to, double t) {
  if (t >= 1) return to;
  QList<QPointF> out;
  out.reserve(to.size());
  for (const QPointF& p : to) {
    const double old = lineValueAt(from, p.x()).value_or(0);
    out << QPointF(p.x(), old + (p.y() - old) * t);
  }
  return out;
}

LineChart::LineChart(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumHeight(80);
}

LineChart::~LineChart() = default;

void LineChart::setData(LineChartData data) {
  if (!_hasData) {
    // The first lines rise from the axis within their final range.
    _hasData = true;
    _from = LineChartData{};
    _from.maxX = data.maxX;
    _from.maxY = data.maxY;
  } else {
    // A change starts from what is on screen now.
    const double t = easeOutCubic(_t);
    LineChartData shown = _to;
    shown.maxY = _from.maxY + (_to.maxY - _from.maxY) * t;
    for (qsizetype i = 0; i < shown.lines.size(); ++i) {
      const QList<QPointF> old = i < _from.lines.size() ? _from.lines[i].points : QList<QPointF>();
      shown.lines[i].points = lineBetween(old, _to.lines[i].points, t);
    }
    _from = shown;
  }
  _to = std::move(data);
  _t = 0;
  _startMs = appClock().now().toMSecsSinceEpoch();
  tick();
}

void LineChart::completeAnimation() {
  _frame.reset();
  _t = 1;
  update();
}

void LineChart::tick() {
  const double elapsed = double(appClock().now().toMSecsSinceEpoch() - _startMs);
  _t = std::clamp(elapsed / kLineChartAnimMs, 0.0, 1.0);
  if (_t < 1) _frame = appClock().singleShot(Millis(16), [this] { tick(); });
  else _frame.reset();
  update();
}

QStringList LineChart::tooltipAt(QPointF position) const {
  const QRectF plot = lineChartPlot(QSizeF(size()));
  if (!_to.tooltip || plot.width() <= 0 || !plot.adjusted(-4, -4, 4, 4).contains(position)) return {};
  const double perPixel = _to.maxX / plot.width();
  const double x = std::clamp((position.x() - plot.left()) / plot.width(), 0.0, 1.0) * _to.maxX;
  QStringList out;
  for (qsizetype i = 0; i < _to.lines.size(); ++i) {
    const QList<QPointF>& points = _to.lines[i].points;
    if (points.isEmpty()) continue;
    // Just past either end of a line still touches its end point.
    const double reach = kLineChartTouchPx * perPixel;
    if (x < points.front().x() - reach || x > points.back().x() + reach) continue;
    const double at = std::clamp(x, points.front().x(), points.back().x());
    const std::optional<double> y = lineValueAt(points, at);
    if (!y) continue;
    out += _to.tooltip(int(i), QPointF(at, *y));
  }
  return out;
}

void LineChart::hoverAt(QPointF position) {
  _tooltip = tooltipAt(position);
  _tooltipAt = position;
  update();
}

void LineChart::mouseMoveEvent(QMouseEvent* event) { hoverAt(event->position()); }
void LineChart::mousePressEvent(QMouseEvent* event) { hoverAt(event->position()); }
void LineChart::leaveEvent(QEvent*) {
  _tooltip.clear();
  update();
}

void LineChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& c = themeColors();
  const QRectF plot = lineChartPlot(QSizeF(size()));
  if (plot.width() <= 0 || plot.height() <= 0) return;
  const double t = easeOutCubic(_t);
  const double maxY = _from.maxY + (_to.maxY - _from.maxY) * t;
  const double maxX = _to.maxX;
  QFont small = AppTheme::current().font(TextStyle::labelSmall);
  p.setFont(small);
  const QFontMetricsF fm(small);

  // Grid and left labels.
  QColor grid = c.outlineVariant;
  grid.setAlphaF(0.6f);
  if (_to.yDivisions > 0 && maxY > 0) {
    for (double v : lineChartTicks(maxY, maxY / _to.yDivisions)) {
      const double y = lineChartMap(QPointF(0, v), plot, maxX, maxY).y();
      p.setPen(QPen(grid, 0.8));
      p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      const QString label = _to.leftLabel ? _to.leftLabel(v) : QString();
      if (label.isEmpty()) continue;
      p.setPen(c.onSurfaceVariant);
      p.drawText(QRectF(0, y - fm.height() / 2, kLineChartLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                 label);
    }
  }
  // Bottom labels.
  p.setPen(c.onSurfaceVariant);
  for (double x : lineChartTicks(maxX, _to.xLabelStep)) {
    const QString label = _to.bottomLabel ? _to.bottomLabel(x) : QString();
    if (label.isEmpty()) continue;
    const double px = lineChartMap(QPointF(x, 0), plot, maxX, maxY).x();
    const double w = fm.horizontalAdvance(label);
    p.drawText(QRectF(std::min(px - w / 2, width() - w), plot.bottom() + 4, w + 1, fm.height()), Qt::AlignCenter,
               label);
  }

  // Lines, the faint ones first as given.
  p.save();
  p.setClipRect(plot.adjusted(-2, -2, 2, 2));
  for (qsizetype i = 0; i < _to.lines.size(); ++i) {
    const LineChartSeries& line = _to.lines[i];
    const QList<QPointF> old = i < _from.lines.size() ? _from.lines[i].points : QList<QPointF>();
    const QList<QPointF> points = lineBetween(old, line.points, t);
    if (points.size() < 2) continue;
    QPainterPath path(lineChartMap(points.front(), plot, maxX, maxY));
    for (qsizetype k = 1; k < points.size(); ++k) path.lineTo(lineChartMap(points[k], plot, maxX, maxY));
    if (line.fill) {
      QPainterPath area = path;
      area.lineTo(lineChartMap(QPointF(points.back().x(), 0), plot, maxX, maxY));
      area.lineTo(lineChartMap(QPointF(points.front().x(), 0), plot, maxX, maxY));
      area.closeSubpath();
      QLinearGradient fade(0, plot.top(), 0, plot.bottom());
      QColor top = line.color;
      top.setAlphaF(float(line.fillTop * line.color.alphaF()));
      QColor bottom = line.color;
      bottom.setAlphaF(0);
      fade.setColorAt(0, top);
      fade.setColorAt(1, bottom);
      p.fillPath(area, fade);
    }
    QPen pen(line.color, line.width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  p.restore();

  // The target: dashed 4 on, 4 off, labelled at its top right.
  if (_to.target && *_to.target > 0 && maxY > 0) {
    const double y = lineChartMap(QPointF(0, *_to.target), plot, maxX, maxY).y();
    QPen dash(_to.targetColor, 1);
    dash.setDashPattern({4, 4});
    p.setPen(dash);
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    if (!_to.targetLabel.isEmpty()) {
      p.setPen(_to.targetColor);
      const double w = fm.horizontalAdvance(_to.targetLabel);
      p.drawText(QRectF(plot.right() - w - 2, y - fm.height() - 1, w + 2, fm.height()), Qt::AlignRight,
                 _to.targetLabel);
    }
  }

  // The tooltip beside the pointer.
  if (!_tooltip.isEmpty()) {
    const QFont font = AppTheme::current().font(TextStyle::labelMedium);
    const QFontMetricsF tm(font);
    double w = 0;
    for (const QString& line : _tooltip) w = std::max(w, tm.horizontalAdvance(line));
    const QSizeF box(w + 16, _tooltip.size() * tm.height() + 10);
    QPointF at(_tooltipAt.x() + 12, plot.top());
    if (at.x() + box.width() > width()) at.setX(_tooltipAt.x() - 12 - box.width());
    at.setX(std::max(0.0, at.x()));
    const QRectF r(at, box);
    p.setPen(Qt::NoPen);
    p.setBrush(c.inverseSurface);
    p.drawRoundedRect(r, 6, 6);
    p.setFont(font);
    p.setPen(c.onInverseSurface);
    for (qsizetype i = 0; i < _tooltip.size(); ++i)
      p.drawText(QRectF(r.left() + 8, r.top() + 5 + i * tm.height(), w + 1, tm.height()), Qt::AlignLeft,
                 _tooltip[i]);
    QPen marker(c.onSurfaceVariant, 1);
    marker.setStyle(Qt::DotLine);
    p.setPen(marker);
    p.drawLine(QPointF(std::clamp(_tooltipAt.x(), plot.left(), plot.right()), plot.top()),
               QPointF(std::clamp(_tooltipAt.x(), plot.left(), plot.right()), plot.bottom()));
  }
}

}  // namespace pm
