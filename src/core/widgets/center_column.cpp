#include "core/widgets/center_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace pm {

QWidget* centerColumn(QWidget* child, QWidget* parent) {
  auto* wrapper = new QWidget(parent);
  auto* row = new QHBoxLayout(wrapper);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  child->setMaximumWidth(centerColumnMaxWidth);
  // Expanding so the aligned child takes the full width up to its maximum, not just its size hint.
  QSizePolicy policy = child->sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Expanding);
  child->setSizePolicy(policy);
  row->addWidget(child, 1, Qt::AlignTop | Qt::AlignHCenter);
  return wrapper;
}

}  // namespace pm
