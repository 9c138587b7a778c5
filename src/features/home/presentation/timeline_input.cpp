#include "features/home/presentation/timeline_input.h"

#include <QMouseEvent>

#include <cmath>

namespace pm {

DragPan::DragPan(QWidget* area, Callbacks callbacks) : QObject(area), _area(area), _cb(std::move(callbacks)) {
  area->installEventFilter(this);
}

void DragPan::watch(QWidget* w) { w->installEventFilter(this); }

bool DragPan::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
  auto* me = static_cast<QMouseEvent*>(event);
  const QPointF global = me->globalPosition();
  switch (type) {
    case QEvent::MouseButtonPress:
      if (me->button() != Qt::LeftButton) return false;
      _pressed = true;
      _dragging = false;
      _pressPos = _lastPos = global;
      _samples.clear();
      _samples.emplace_back(me->timestamp(), global);
      if (_cb.press) _cb.press();
      return false;
    case QEvent::MouseMove: {
      if (!_pressed || !(me->buttons() & Qt::LeftButton)) return false;
      if (!_dragging && (global - _pressPos).manhattanLength() > kSlop) _dragging = true;
      _samples.emplace_back(me->timestamp(), global);
      while (_samples.size() > 2 && me->timestamp() - _samples.front().first > 100) _samples.pop_front();
      if (_dragging && _cb.pan) _cb.pan(global - _lastPos);
      _lastPos = global;
      return false;
    }
    default: {
      if (me->button() != Qt::LeftButton || !_pressed) return false;
      _pressed = false;
      if (_dragging) {
        _dragging = false;
        QPointF velocity;
        if (_samples.size() >= 2) {
          const qint64 dt = std::max<qint64>(_samples.back().first - _samples.front().first, 1);
          velocity = (_samples.back().second - _samples.front().second) * (1000.0 / double(dt));
        }
        if (_cb.release) _cb.release(velocity);
      } else if (watched == _area && _cb.tap) {
        _cb.tap(me->position().toPoint());
      }
      return false;
    }
  }
}

void Fling::start(double velocity) {
  _timer.reset();
  _velocity = velocity;
  if (std::abs(_velocity) < 50) return;
  constexpr double dt = 1.0 / 60;
  _timer = appClock().periodic(Millis(16), [this] {
    const bool moved = _step(_velocity * dt);
    _velocity *= std::exp(-4.0 * dt);
    // Cancelled, not destroyed: this runs inside the timer's own callback.
    if (!moved || std::abs(_velocity) < 5) _timer->cancel();
  });
}

double wheelZoomFactor(int angleDelta) { return std::pow(1.2, angleDelta / 120.0); }

}  // namespace pm
