#pragma once

#include "core/widgets/chart_geometry.h"
#include "core/widgets/info_overlay.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace pm {

class GrowIn;

// A multi-ring donut of nested segments with centre texts; hovering or pressing a segment opens a bubble
// at the pointer.
struct DonutChartOptions {
  double size = 180;
  std::optional<QString> centerTitle;
  std::optional<QString> centerSubtitle;
};

class DonutChart : public QWidget {
  Q_OBJECT
 public:
  using Options = DonutChartOptions;
  explicit DonutChart(QList<ChartSegment> segments, Options options = {}, QWidget* parent = nullptr);
  ~DonutChart() override;

  void setSegments(QList<ChartSegment> segments);
  const QList<ChartSegment>& segments() const { return _segments; }
  void setCenterTexts(std::optional<QString> title, std::optional<QString> subtitle);

  // The arcs of the last paint (the hit-test list).
  const QList<DonutArc>& arcs() const { return _arcs; }
  const ChartSegment* hitTest(QPointF p) const { return donutHit(_arcs, p, _options.size); }
  GrowIn* growIn() const { return _grow; }
  InfoBubble* bubble() const { return _bubble; }
  const ChartSegment* bubbleSegment() const { return _bubble ? _shown : nullptr; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void showFor(const ChartSegment* segment, QPoint globalPos);
  void removeBubble();

  QList<ChartSegment> _segments;
  Options _options;
  QList<DonutArc> _arcs;
  GrowIn* _grow;
  QPointer<InfoBubble> _bubble;
  const ChartSegment* _shown = nullptr;
};

}  // namespace pm
