#pragma once

#include "core/widgets/chart_segment.h"

#include <QFont>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace pm {

class GrowIn;
class InfoOverlay;

// A horizontal bar split into the segments' shares (2 apart), revealed from the left; each part opens a bubble.
class SegmentedBar : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedBar(QList<ChartSegment> segments, double height = 16, QWidget* parent = nullptr);

  void setSegments(QList<ChartSegment> segments);
  GrowIn* growIn() const { return _grow; }
  // The parts' overlays, in segment order (empty when the total is not above 0).
  const QList<InfoOverlay*>& parts() const { return _parts; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void layoutParts();

  QList<ChartSegment> _segments;
  double _height;
  QWidget* _clip;
  QList<InfoOverlay*> _parts;
  GrowIn* _grow;
};

// A wrapping row of legend entries: a dot, the label and, with showDetail, the detail.
class ChartLegend : public QWidget {
  Q_OBJECT
 public:
  explicit ChartLegend(QList<ChartSegment> segments, bool showDetail = false, QWidget* parent = nullptr);
  void setSegments(QList<ChartSegment> segments);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Entry {
    QRectF dot;
    QPointF labelPos;
    QString label;
    std::optional<QPointF> detailPos;
    QString detail;
  };
  // Entries laid out in `width`; also gives the height used.
  QList<Entry> layoutEntries(double width, double* height) const;
  // The texts' widths (label, detail) in the legend's font, and its line metrics.
  struct Measures {
    QFont font;
    double lineHeight = 0;
    double ascent = 0;
    QList<std::pair<double, double>> widths;
    mutable std::vector<std::pair<int, int>> heights;  // (width, height) asked for already
  };
  const Measures& measures() const;

  QList<ChartSegment> _segments;
  bool _showDetail;
  mutable std::optional<Measures> _measured;
};

}  // namespace pm
