#pragma once

#include "core/widgets/bar_column_chart.h"
#include "core/widgets/chart_segment.h"
#include "core/widgets/info_overlay.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class QMouseEvent;

namespace pm {

class GrowIn;

// Rectangles painted on one widget that each behave as an information overlay: hover opens the
// rectangle's bubble, a press held half a second opens it until a press elsewhere in the window, and a
// tap toggles it where the rectangle asks for that. The usage section makes these anew on every view, so
// one widget stands in for a widget, a layout and an overlay per part.
class BubbleTargets : public QWidget {
  Q_OBJECT
 public:
  explicit BubbleTargets(QWidget* parent = nullptr);
  ~BubbleTargets() override;

  // The target at a point of the widget (the topmost where they overlap), or -1.
  virtual int targetAt(QPoint pos) const = 0;
  // The target whose bubble is open, or -1, and its bubble.
  int openTarget() const { return _bubble.bubble() ? _bubbleTarget : -1; }
  InfoBubble* bubble() const { return _bubble.bubble(); }

 protected:
  // The rectangle the bubble stands beside; empty when the target cannot show one now.
  virtual QRect targetRect(int target) const = 0;
  virtual bool tapToggles(int target) const = 0;
  virtual QWidget* bubbleContent(int target) const = 0;
  // The pointer's shape away from the targets.
  virtual bool pointsAt(QPoint) const { return false; }

  // Each answers whether the event was a target's (and is taken from the parents).
  bool targetPress(QMouseEvent* event);
  bool targetRelease(QMouseEvent* event);

  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void hoverAt(int target);
  void showBubble(int target, bool withBarrier);
  void removeBubble();

  int _hovered = -1;
  int _pressed = -1;
  bool _pressing = false;
  bool _longPressed = false;
  QPoint _pressPos;  // global
  std::unique_ptr<Timer> _longPressTimer;
  AnchoredBubble _bubble{this};
  int _bubbleTarget = -1;
};

// The usage-over-time chart drawn in one widget: what BarColumnChart draws (stacked columns scaled to
// the largest total and the target, captions, the dashed target line, the grow-in), with each bar a
// bubble target and, where a column has a tap, the whole column a tap target.
class UsageColumnChart : public BubbleTargets {
  Q_OBJECT
 public:
  using Options = BarColumnChartOptions;
  explicit UsageColumnChart(QList<BarColumn> columns, Options options = {}, QWidget* parent = nullptr);

  const QList<BarColumn>& columns() const { return _columns; }
  GrowIn* growIn() const { return _grow; }
  QColor barColor() const;
  // Where column i lies: the whole column (its tap target) and its bar (its bubble target).
  struct Column {
    QRect cell;
    QRect bar;
    bool stub = true;
  };
  const QList<Column>& layout() const { return _layout; }
  int columnAt(QPoint pos) const;
  int targetAt(QPoint pos) const override;
  QSize sizeHint() const override;

 protected:
  QRect targetRect(int target) const override;
  bool tapToggles(int target) const override;
  QWidget* bubbleContent(int target) const override;
  bool pointsAt(QPoint pos) const override;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void layoutColumns();
  bool columnPress(QMouseEvent* event);

  QList<BarColumn> _columns;
  Options _options;
  QList<Column> _layout;
  int _pressedColumn = -1;
  GrowIn* _grow;
};

// The categories' shares as one bar split into parts (2 apart), revealed from the left; each part opens
// its bubble (label, detail, percent) on hover and toggles it on a tap. Drawn as SegmentedBar draws it.
class UsageShareBar : public BubbleTargets {
  Q_OBJECT
 public:
  explicit UsageShareBar(QList<ChartSegment> segments, double height = 16, QWidget* parent = nullptr);

  const QList<ChartSegment>& segments() const { return _segments; }
  GrowIn* growIn() const { return _grow; }
  // The parts' rectangles in segment order (empty when the total is not above 0), and how much of the
  // bar is revealed so far.
  const QList<QRect>& parts() const { return _parts; }
  QRect revealed() const { return _revealed; }
  int targetAt(QPoint pos) const override;
  QSize sizeHint() const override;

 protected:
  QRect targetRect(int target) const override;
  bool tapToggles(int) const override { return true; }
  QWidget* bubbleContent(int target) const override;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void layoutParts();

  QList<ChartSegment> _segments;
  double _height;
  QList<QRect> _parts;
  QRect _revealed;
  GrowIn* _grow;
};

// Total, average and, where there is one, the peak with its range: label over value in equal columns 16
// apart, painted in one widget and laid out as the columns of labels it stands for were (a column's
// labels share out the row's height). A range cut short shows whole in its tooltip.
class UsageStatsRow : public QWidget {
  Q_OBJECT
 public:
  struct Cell {
    QString label;
    QString value;
    std::optional<QString> range;
  };
  // Two or three cells; with two, the third column stays empty.
  explicit UsageStatsRow(QList<Cell> cells, QWidget* parent = nullptr);

  const QList<Cell>& cells() const { return _cells; }
  // The texts' rectangles and the texts as drawn (a range elided to its column), cell by cell.
  struct Line {
    QRect rect;
    QString text;
  };
  QList<QList<Line>> lines() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Measures {
    QFont fonts[3];             // label, value, range
    QList<QList<QSize>> hints;  // each line's size hint, cell by cell
    QList<int> minWidths;       // each cell's least width
  };
  const Measures& measures() const;
  int cellHeight(int cell) const;

  QList<Cell> _cells;
  mutable std::optional<Measures> _measured;
};

}  // namespace pm
