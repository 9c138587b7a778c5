#pragma once

#include "core/async/task.h"

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace pm {

using Millis = std::chrono::milliseconds;

// A scheduled callback; cancelling (or destroying the handle) guarantees it does not fire afterwards.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void cancel() = 0;
  virtual bool isActive() const = 0;
};

// The app's one source of time: the wall clock and timers. Injected so tests move virtual time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
  qint64 nowSecs() const { return now().toSecsSinceEpoch(); }

  virtual std::unique_ptr<Timer> singleShot(Millis delay, std::function<void()> callback) = 0;
  virtual std::unique_ptr<Timer> periodic(Millis interval, std::function<void()> callback) = 0;

  // co_await clock.delay(ms): resumes after the delay; destroying the waiting coroutine cancels it.
  struct DelayAwaiter {
    Clock* clock;
    Millis delay;
    std::unique_ptr<Timer> timer;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      timer = clock->singleShot(delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
  };
  DelayAwaiter delay(Millis d) { return DelayAwaiter{this, d, nullptr}; }
};

// The clock the app uses; tests replace it with a VirtualClock.
Clock& appClock();
void setAppClock(Clock* clock);  // nullptr restores the system clock

class SystemClock : public Clock {
 public:
  QDateTime now() const override;
  std::unique_ptr<Timer> singleShot(Millis delay, std::function<void()> callback) override;
  std::unique_ptr<Timer> periodic(Millis interval, std::function<void()> callback) override;
};

// Virtual time for tests: nothing happens until advance() moves the clock and fires what is due, in order.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'767'225'600));  // 2026-01-01 UTC
  ~VirtualClock() override;

  QDateTime now() const override { return _now; }
  std::unique_ptr<Timer> singleShot(Millis delay, std::function<void()> callback) override;
  std::unique_ptr<Timer> periodic(Millis interval, std::function<void()> callback) override;

  // Moves time forward, firing every timer due on the way at its own instant.
  void advance(Millis by);
  // Jumps the wall clock without firing timers (a clock set by the user, a machine waking up).
  void setNow(const QDateTime& now) { _now = now; }
  int pendingTimers() const { return static_cast<int>(_timers.size()); }

 private:
  struct Entry;
  class VirtualTimer;
  friend class VirtualTimer;
  std::unique_ptr<Timer> schedule(Millis delay, Millis interval, std::function<void()> callback);

  QDateTime _now;
  qint64 _sequence = 0;
  // Keyed by (due ms, sequence) so timers due together fire in the order they were set.
  std::map<std::pair<qint64, qint64>, std::shared_ptr<Entry>> _timers;
};

}  // namespace pm
