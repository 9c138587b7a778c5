#pragma once

#include <string>

namespace pm::tracker {

// Wall-clock time in epoch seconds (fractions kept). Injected so tests move time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
};

class SystemClock : public Clock {
 public:
  double now() const override;
};

// Test and benchmark clock: time moves only when told.
class ManualClock : public Clock {
 public:
  explicit ManualClock(double start = 0) : _now(start) {}
  double now() const override { return _now; }
  void set(double t) { _now = t; }
  void advance(double seconds) { _now += seconds; }

 private:
  double _now;
};

// The local calendar date of an instant as "yyyy-MM-dd", in the process's time zone.
std::string dayKey(double epochSeconds);

}  // namespace pm::tracker
