#pragma once

#include "core/async/clock.h"

#include <QObject>
#include <QPointF>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace pm {

// A left drag pans and its release flings, whether it starts on the area or on one of its bars; a press
// and release without movement on the area itself is a tap. Bars keep their own taps and long presses.
class DragPan : public QObject {
 public:
  struct Callbacks {
    std::function<void()> press;                      // a drag may start: stop any fling
    std::function<void(QPointF delta)> pan;           // movement since the last call
    std::function<void(QPointF velocity)> release;    // pixels per second at release, after a drag
    std::function<void(QPoint areaPos)> tap;          // on the area itself
  };
  static constexpr int kSlop = 8;
  DragPan(QWidget* area, Callbacks callbacks);
  // Pans from drags that start on `w` as well (a bar inside the area).
  void watch(QWidget* w);
  bool dragging() const { return _dragging; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _area;
  Callbacks _cb;
  bool _pressed = false;
  bool _dragging = false;
  QPointF _pressPos;
  QPointF _lastPos;
  std::deque<std::pair<qint64, QPointF>> _samples;  // event time (ms), global position
};

// A horizontal fling on the app clock: the velocity decays until it is small or the offset is held at
// an edge.
class Fling {
 public:
  // `step` moves the offset by a distance and answers whether it moved at all.
  explicit Fling(std::function<bool(double distance)> step) : _step(std::move(step)) {}
  void start(double velocity);
  void stop() { _timer.reset(); }
  bool active() const { return _timer && _timer->isActive(); }

 private:
  std::function<bool(double)> _step;
  std::unique_ptr<Timer> _timer;
  double _velocity = 0;
};

// The zoom factor of one wheel turn (a notch of 120 units zooms by about a fifth).
double wheelZoomFactor(int angleDelta);

}  // namespace pm
