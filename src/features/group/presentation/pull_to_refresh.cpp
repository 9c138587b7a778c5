#include "features/group/presentation/pull_to_refresh.h"

#include "core/async/clock.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace pm {

PullToRefresh::PullToRefresh(QScrollArea* area, std::function<void()> onRefresh)
    : QObject(area), _area(area), _onRefresh(std::move(onRefresh)) {
  area->viewport()->installEventFilter(this);
}

bool PullToRefresh::atTop() const {
  return _area->verticalScrollBar()->value() <= _area->verticalScrollBar()->minimum();
}

void PullToRefresh::fire() {
  _firedMs = appClock().nowMs();
  _wheel = 0;
  if (_onRefresh) _onRefresh();
}

bool PullToRefresh::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const int dy = wheel->angleDelta().y();
      const qint64 now = appClock().nowMs();
      if (dy <= 0 || !atTop()) {
        _wheel = 0;
        break;
      }
      // Events of the gesture that already refreshed do not refresh again.
      if (_firedMs >= 0 && now - _firedMs < kPauseMs) {
        _firedMs = now;
        break;
      }
      _wheel += dy;
      _lastWheelMs = now;
      if (_wheel >= kWheelSteps) fire();
      break;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && atTop()) _pressY = mouse->position().y();
      _dragFired = false;
      break;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (_pressY && !_dragFired && mouse->position().y() - *_pressY >= kDragPixels && atTop()) {
        _dragFired = true;
        fire();
      }
      break;
    }
    case QEvent::MouseButtonRelease: _pressY.reset(); break;
    default: break;
  }
  return false;
}

}  // namespace pm
