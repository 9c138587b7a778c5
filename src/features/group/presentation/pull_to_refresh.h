#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QScrollArea;

namespace pm {

// Pull to refresh on the desktop: a wheel turned up, or a drag downwards, while the list already shows
// its top runs the action once per gesture. Child of the scroll area it watches.
class PullToRefresh : public QObject {
 public:
  static constexpr int kWheelSteps = 120;  // one notch past the top
  static constexpr int kDragPixels = 64;
  static constexpr qint64 kPauseMs = 800;  // a wheel gesture's events after a refresh belong to it

  PullToRefresh(QScrollArea* area, std::function<void()> onRefresh);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool atTop() const;
  void fire();

  QScrollArea* _area;
  std::function<void()> _onRefresh;
  int _wheel = 0;
  qint64 _lastWheelMs = -1;
  qint64 _firedMs = -1;
  std::optional<double> _pressY;
  bool _dragFired = false;
};

}  // namespace pm
