#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pm {

// One slice of a donut, segmented bar, legend or column.
struct ChartSegment {
  QString label;
  double value = 0;
  QColor color;
  std::optional<QString> detail;
  // An encoded image (an application icon) shown in the donut's bubble.
  std::optional<QByteArray> iconBytes;
  // Nested slices, drawn on the next ring outward.
  QList<ChartSegment> children;
};

// One column of a BarColumnChart.
struct BarColumn {
  QString label;
  // Stacked amounts, first on top.
  QList<ChartSegment> segments;
  bool highlighted = false;
  std::optional<QString> bubbleTitle;
  std::optional<QString> bubbleDetail;
  std::function<void()> onTap;
};

}  // namespace pm
