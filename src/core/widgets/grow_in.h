#pragma once

#include <QObject>

#include <functional>

class QVariantAnimation;

namespace pm {

// The charts' one-time grow-in: t from 0 to 1 over 600 ms, ease-out cubic, started the first time the
// chart is shown; later data changes redraw at once without growing again.
class GrowIn : public QObject {
  Q_OBJECT
 public:
  GrowIn(QObject* parent, std::function<void()> onTick);
  double value() const { return _t; }
  // Starts once; later calls do nothing.
  void start();
  // Jumps to the end (tests, snapshots).
  void complete();

 private:
  QVariantAnimation* _anim;
  std::function<void()> _onTick;
  double _t = 0;
  bool _started = false;
};

}  // namespace pm
