#pragma once

#include "core/async/clock.h"
#include "core/widgets/chart_geometry.h"

#include <QObject>

#include <memory>

namespace pm {

// A value from 0 to 1 moved by the app clock (about 60 steps a second), so tests move it with virtual
// time instead of waiting. Runs toward 1 or toward 0 from wherever it stands.
class ClockAnimation : public QObject {
  Q_OBJECT
 public:
  static constexpr Millis kFrame{16};

  ClockAnimation(Millis duration, QObject* parent = nullptr);

  double value() const { return _value; }
  bool isRunning() const { return static_cast<bool>(_timer); }
  Millis duration() const { return _duration; }

  // From 0 toward 1.
  void start();
  // From the current value toward 1 / toward 0; nothing when already there or already heading there.
  void forward();
  void reverse();
  void stop();
  // Holds the value (snapshots); stops any run.
  void jumpTo(double value);

 Q_SIGNALS:
  void valueChanged(double value);
  void finished();

 private:
  void run(double target);
  void step();

  Millis _duration;
  double _value = 0;
  double _from = 0;
  double _target = 0;
  qint64 _startMs = 0;
  std::unique_ptr<Timer> _timer;
};

// Easing curves used by the study panel and its dialogs besides easeOutCubic (x in 0..1; the back curve
// overshoots).
double easeInOutCubic(double x);
double easeInCubic(double x);
double easeOutBack(double x);
// The part of `t` that falls in [begin, end], as 0..1.
double intervalOf(double t, double begin, double end);

}  // namespace pm
