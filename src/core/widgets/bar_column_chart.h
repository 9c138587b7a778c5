#pragma once

#include "core/widgets/chart_segment.h"

#include <QWidget>

#include <optional>

class QPainterPath;

namespace pm {

class GrowIn;
class InfoOverlay;

// A column chart of stacked segments, scaled to the largest of the column totals and the target, with an
// optional dashed target line; captions take the bottom 18.
struct BarColumnChartOptions {
  double height = 140;                // the whole chart, captions included
  std::optional<double> target;       // in the unit of the values
  std::optional<QColor> targetColor;  // red 0xFFF44336 when none
  std::optional<QColor> barColor;     // the theme's primary when none
};

class BarColumnChart : public QWidget {
  Q_OBJECT
 public:
  using Options = BarColumnChartOptions;
  explicit BarColumnChart(QList<BarColumn> columns, Options options = {}, QWidget* parent = nullptr);

  void setColumns(QList<BarColumn> columns);
  const QList<BarColumn>& columns() const { return _columns; }
  GrowIn* growIn() const { return _grow; }
  // The bar overlays, one per column.
  const QList<InfoOverlay*>& bars() const { return _bars; }
  // The column cells (whole-column tap targets), one per column.
  const QList<QWidget*>& cells() const { return _cells; }
  QColor barColor() const;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class ColumnCell;
  friend class TargetLineLayer;
  void rebuild();
  void layoutColumns();

  QList<BarColumn> _columns;
  Options _options;
  QList<QWidget*> _cells;
  QList<InfoOverlay*> _bars;
  QWidget* _targetLayer = nullptr;
  GrowIn* _grow;
};

// A column's bar: square at the bottom, its top corners rounded by up to 4 px.
QPainterPath columnBarShape(const QRectF& r);

}  // namespace pm
