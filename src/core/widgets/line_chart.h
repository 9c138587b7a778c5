#pragma once

#include "core/async/clock.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace pm {

// One line of a line chart; points in data units, by increasing x.
struct LineChartSeries {
  QList<QPointF> points;
  QColor color;  // the line's colour, its opacity included
  double width = 1.2;
  bool fill = false;  // an area under the line fading from fillTop to nothing
  double fillTop = 0.18;
};

// What a line chart draws: lines over an x range from 0 and a y range from 0, horizontal grid lines,
// axis labels, an optional dashed and labelled target line, and a tooltip for the lines under the pointer.
struct LineChartData {
  QList<LineChartSeries> lines;
  double maxX = 1;
  double maxY = 1;
  int yDivisions = 3;       // grid lines and left labels every maxY / yDivisions
  double xLabelStep = 1;    // bottom labels every step from 0
  std::function<QString(double)> leftLabel;
  std::function<QString(double)> bottomLabel;
  std::optional<double> target;
  QString targetLabel;
  QColor targetColor;
  // The tooltip's lines for line `index` at a point; nothing when empty.
  std::function<QStringList(int index, QPointF point)> tooltip;
};

// ---- plain geometry ----
inline constexpr double kLineChartLeft = 40;    // room for the left labels
inline constexpr double kLineChartBottom = 22;  // room for the bottom labels
inline constexpr int kLineChartAnimMs = 150;
inline constexpr double kLineChartTouchPx = 10;  // how far past a line's end the pointer still touches it

// The plot's rectangle inside a chart of the given size.
QRectF lineChartPlot(QSizeF size);
QPointF lineChartMap(QPointF value, const QRectF& plot, double maxX, double maxY);
// The values where grid lines or labels stand: 0, step, … up to max (max included when it falls on one).
QList<double> lineChartTicks(double max, double step);
// A line's value at x (linear between its points), none outside its first and last x.
std::optional<double> lineValueAt(const QList<QPointF>& points, double x);
// The line drawn at animation time t (0 … 1) from `from` toward `to`: each point's y moves from the
// old line's value at its x (0 where the old line has none).
QList<QPointF> lineBetween(const QList<QPointF>& from, const QList<QPointF>& to, double t);

class LineChart : public QWidget {
  Q_OBJECT
 public:
  explicit LineChart(QWidget* parent = nullptr);
  ~LineChart() override;

  // Shows new data; the change animates over 150 ms on the app clock.
  void setData(LineChartData data);
  const LineChartData& data() const { return _to; }
  // The tooltip's texts at a point of the widget (tests and the hover).
  QStringList tooltipAt(QPointF position) const;
  QStringList shownTooltip() const { return _tooltip; }
  bool animating() const { return static_cast<bool>(_frame); }
  // Jumps a running change to its end (tests, snapshots).
  void completeAnimation();
  QSize sizeHint() const override { return {400, 180}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void tick();
  void hoverAt(QPointF position);

  LineChartData _from;
  LineChartData _to;
  bool _hasData = false;
  double _t = 1;
  qint64 _startMs = 0;
  std::unique_ptr<Timer> _frame;
  QStringList _tooltip;
  QPointF _tooltipAt;
};

}  // namespace pm
