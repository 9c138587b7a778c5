#pragma once

#include "core/async/clock.h"
#include "core/widgets/info_overlay.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;

namespace pm {

class InfoBubble;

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

// The pointer on bars painted by one area, as an information overlay on each bar would answer it: hover
// shows a bar's bubble, a tap toggles it, a long press (held, or a right-click) runs the bar's long-press
// action or shows the bubble until a press elsewhere in the window. The area passes on its mouse events;
// each call answers whether the event was a bar's.
class PaintedBarPointer : public QObject {
 public:
  struct Callbacks {
    std::function<int(QPoint areaPos)> barAt;                // the topmost shown bar there, or -1
    std::function<std::optional<QRect>(int bar)> shownRect;  // in the area; none while not shown
    std::function<QWidget*(int bar)> bubbleContent;
    std::function<bool(int bar)> longPress;  // handled; else the bubble opens with a barrier
    bool tapToggles = true;                  // else a tap leaves the bubble to hover and long press
  };
  PaintedBarPointer(QWidget* area, Callbacks callbacks);
  ~PaintedBarPointer() override;

  bool press(QMouseEvent* event);
  bool move(QMouseEvent* event);
  bool release(QMouseEvent* event);
  void leave() { hoverAt(-1); }
  // The bars changed: no bubble, press or hover outlives them.
  void reset();
  int openBar() const;
  InfoBubble* bubble() const;

 private:
  void hoverAt(int bar);
  void longPress(int bar);
  void showBubble(int bar, bool withBarrier);
  void removeBubble();

  QWidget* _area;
  Callbacks _cb;
  int _hovered = -1;
  int _pressedBar = -1;
  bool _pressing = false;  // held without moving away: may still be a tap or a long press
  bool _longPressed = false;
  bool _movedWhilePressed = false;
  QPoint _pressPos;  // global
  std::unique_ptr<Timer> _longPressTimer;
  AnchoredBubble _bubble;
  int _bubbleBar = -1;
};

// The zoom factor of one wheel turn (a notch of 120 units zooms by about a fifth).
double wheelZoomFactor(int angleDelta);

}  // namespace pm
