#include "window_lifecycle.h"

#include "platform/app_lifecycle.h"

#include <QEvent>
#include <QWidget>

namespace pm::host {

WindowLifecycle::WindowLifecycle(QWidget& window) : QObject(&window), _window(&window) {
  window.installEventFilter(this);
}

bool WindowLifecycle::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _window) return false;
  switch (event->type()) {
    case QEvent::Hide: AppLifecycle::instance().windowHidden(); break;
    case QEvent::Show:
    case QEvent::WindowStateChange:
      if (_window->isMinimized()) {
        AppLifecycle::instance().windowHidden();
      } else if (_window->isVisible()) {
        AppLifecycle::instance().windowShown();
      }
      break;
    default: break;
  }
  return false;
}

}  // namespace pm::host
