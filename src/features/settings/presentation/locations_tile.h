#pragma once

#include "core/di/di.h"

#include <QFrame>

namespace pm {

// The settings list's "Locations" entry: opens the locations sheet over its window.
class LocationsTile : public QFrame {
  Q_OBJECT
 public:
  explicit LocationsTile(ProviderContainer* container = nullptr, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ProviderContainer* _container;
};

}  // namespace pm
