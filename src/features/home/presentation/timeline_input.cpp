#include "features/home/presentation/timeline_input.h"

#include "core/widgets/chart_geometry.h"
#include "core/widgets/info_overlay.h"

#include <QApplication>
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

PaintedBarPointer::PaintedBarPointer(QWidget* area, Callbacks callbacks)
    : QObject(area), _area(area), _cb(std::move(callbacks)), _bubble(area) {
  area->setMouseTracking(true);  // hover opens a bar's bubble
}

PaintedBarPointer::~PaintedBarPointer() = default;

void PaintedBarPointer::reset() {
  removeBubble();
  _hovered = -1;
  _pressedBar = -1;
  _pressing = false;
  _longPressTimer.reset();
  _area->unsetCursor();
}

int PaintedBarPointer::openBar() const { return _bubble.bubble() ? _bubbleBar : -1; }

InfoBubble* PaintedBarPointer::bubble() const { return _bubble.bubble(); }

bool PaintedBarPointer::press(QMouseEvent* event) {
  const int bar = _cb.barAt(event->position().toPoint());
  _movedWhilePressed = false;
  if (bar < 0) return false;
  if (event->button() == Qt::RightButton) {
    longPress(bar);  // a mouse has no other natural way to make one
    return true;
  }
  if (event->button() != Qt::LeftButton) return false;
  _pressedBar = bar;
  _pressing = true;
  _longPressed = false;
  _pressPos = event->globalPosition().toPoint();
  _longPressTimer = appClock().singleShot(Millis(InfoOverlay::kLongPressMs), [this] {
    _longPressTimer.reset();
    if (!_pressing) return;
    _longPressed = true;
    longPress(_pressedBar);
  });
  return true;
}

bool PaintedBarPointer::move(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) {
    hoverAt(_cb.barAt(event->position().toPoint()));
    return true;
  }
  _movedWhilePressed = true;
  if (_pressing && (event->globalPosition().toPoint() - _pressPos).manhattanLength() > DragPan::kSlop) {
    _pressing = false;
    _longPressTimer.reset();
  }
  return false;
}

bool PaintedBarPointer::release(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const int bar = _pressedBar;
  const bool wasTap = _pressing && !_longPressed;
  _pressedBar = -1;
  _pressing = false;
  _longPressTimer.reset();
  if (wasTap && bar >= 0 && _cb.tapToggles) {
    if (openBar() == bar) removeBubble();
    else showBubble(bar, true);
  }
  // The pointer held by a drag may have come to rest over another bar.
  if (_movedWhilePressed && event->buttons() == Qt::NoButton) hoverAt(_cb.barAt(event->position().toPoint()));
  _movedWhilePressed = false;
  return bar >= 0;
}

void PaintedBarPointer::hoverAt(int bar) {
  if (bar == _hovered) return;
  if (_hovered >= 0 && openBar() == _hovered) removeBubble();
  _hovered = bar;
  if (bar >= 0) {
    _area->setCursor(Qt::PointingHandCursor);
    showBubble(bar, false);
  } else {
    _area->unsetCursor();
  }
}

void PaintedBarPointer::longPress(int bar) {
  if (bar < 0) return;
  if (!_cb.longPress || !_cb.longPress(bar)) showBubble(bar, true);
}

void PaintedBarPointer::showBubble(int bar, bool withBarrier) {
  if (bar < 0 || openBar() == bar) return;
  const std::optional<QRect> rect = _cb.shownRect(bar);
  if (!rect) return;
  const bool opened = _bubble.open(
      *rect, [&] { return _cb.bubbleContent(bar); }, withBarrier,
      [this](QPoint p) { return _cb.barAt(p) == _bubbleBar; });
  if (opened) _bubbleBar = bar;
}

void PaintedBarPointer::removeBubble() {
  _bubbleBar = -1;
  _bubble.close();
}

double wheelZoomFactor(int angleDelta) { return std::pow(1.2, angleDelta / 120.0); }

}  // namespace pm
