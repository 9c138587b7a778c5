#include "core/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace pm {

int flowItems(const QList<QWidget*>& items, int width, int gap, bool apply) {
  int x = 0, y = 0, rowHeight = 0;
  for (QWidget* item : items) {
    QSize size = item->sizeHint();
    size.setWidth(std::min(size.width(), std::max(width, kFlowMinItemWidth)));
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += rowHeight + gap;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(x, y, size.width(), size.height());
    x += size.width() + gap;
    rowHeight = std::max(rowHeight, size.height());
  }
  return y + rowHeight;
}

int flowRowWidth(const QList<QWidget*>& items, int gap) {
  int width = 0;
  for (QWidget* item : items) width += item->sizeHint().width() + gap;
  return std::max(0, width - gap);
}

}  // namespace pm
