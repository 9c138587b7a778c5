#include "features/settings/presentation/locations_tile.h"

#include "core/widgets/ui_helpers.h"
#include "features/settings/presentation/locations_sheet.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace pm {

LocationsTile::LocationsTile(ProviderContainer* container, QWidget* parent) : QFrame(parent), _container(container) {
  setObjectName(QStringLiteral("locationsTile"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 10, 16, 10);
  col->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("Locations"), this);
  title->setTextFormat(Qt::PlainText);
  styleLabel(title, TextStyle::bodyLarge);
  auto* subtitle = new QLabel(QStringLiteral("Saving toggle and your named study places"), this);
  subtitle->setTextFormat(Qt::PlainText);
  styleLabel(subtitle, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(title);
  col->addWidget(subtitle);
}

void LocationsTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    openLocationsSheet(this, _container);
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void LocationsTile::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    openLocationsSheet(this, _container);
    return;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace pm
