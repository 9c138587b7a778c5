#include "features/timer/presentation/clock_animation.h"

#include "core/theme/app_theme.h"

#include <algorithm>
#include <cmath>

namespace pm {

ClockAnimation::ClockAnimation(Millis duration, QObject* parent) : QObject(parent), _duration(duration) {}

void ClockAnimation::start() {
  _value = 0;
  run(1);
}

void ClockAnimation::forward() {
  if ((_timer && _target == 1) || (!_timer && _value >= 1)) return;
  run(1);
}

void ClockAnimation::reverse() {
  if ((_timer && _target == 0) || (!_timer && _value <= 0)) return;
  run(0);
}

void ClockAnimation::stop() { _timer.reset(); }

void ClockAnimation::jumpTo(double value) {
  _timer.reset();
  _value = std::clamp(value, 0.0, 1.0);
  Q_EMIT valueChanged(_value);
}

void ClockAnimation::run(double target) {
  if (AppTheme::reduceMotion()) {
    // No movement asked for: the end at once.
    _timer.reset();
    _value = target;
    Q_EMIT valueChanged(_value);
    Q_EMIT finished();
    return;
  }
  _from = _value;
  _target = target;
  _startMs = appClock().nowMs();
  _timer = appClock().periodic(kFrame, [this] { step(); });
  Q_EMIT valueChanged(_value);
}

void ClockAnimation::step() {
  const double span = std::max<double>(1, static_cast<double>(_duration.count()));
  const double moved = static_cast<double>(appClock().nowMs() - _startMs) / span;
  const bool up = _target > _from;
  _value = up ? std::min(_target, _from + moved) : std::max(_target, _from - moved);
  const bool done = _value == _target;
  if (done) _timer.reset();
  Q_EMIT valueChanged(_value);
  if (done) Q_EMIT finished();
}

double easeInOutCubic(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
}

double easeInCubic(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * x;
}

double easeOutBack(double x) {
  x = std::clamp(x, 0.0, 1.0);
  constexpr double c1 = 1.70158;
  constexpr double c3 = c1 + 1;
  return 1 + c3 * std::pow(x - 1, 3) + c1 * std::pow(x - 1, 2);
}

double intervalOf(double t, double begin, double end) {
  if (end <= begin) return t >= end ? 1 : 0;
  return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

}  // namespace pm
