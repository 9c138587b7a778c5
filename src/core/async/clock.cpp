#include "core/async/clock.h"

#include "core/async/worker.h"

#include <QTimer>

#include <stdexcept>

namespace pm {

namespace {

SystemClock& systemClock() {
  static SystemClock clock;
  return clock;
}

Clock*& currentClock() {
  static Clock* clock = nullptr;
  return clock;
}

class QtTimer : public Timer {
 public:
  QtTimer(Millis delay, bool repeat, std::function<void()> callback) : _callback(std::move(callback)) {
    _timer.setSingleShot(!repeat);
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      // Copy first: the callback may destroy this timer.
      auto callback = _callback;
      callback();
    });
    _timer.start(delay);
  }
  void cancel() override { _timer.stop(); }
  bool isActive() const override { return _timer.isActive(); }

 private:
  QTimer _timer;
  std::function<void()> _callback;
};

}  // namespace

namespace {

// Set on a worker thread while it runs work handed over from the event loop (see worker.h).
thread_local Clock* pinnedClock = nullptr;

// The instant work was handed over at; timers belong to the event loop, not to a worker.
class PinnedClock : public Clock {
 public:
  explicit PinnedClock(QDateTime now) : _now(std::move(now)) {}
  QDateTime now() const override { return _now; }
  std::unique_ptr<Timer> singleShot(Millis, std::function<void()>) override { throw noTimers(); }
  std::unique_ptr<Timer> periodic(Millis, std::function<void()>) override { throw noTimers(); }

 private:
  static std::logic_error noTimers() { return std::logic_error("no timers off the event loop"); }
  QDateTime _now;
};

}  // namespace

namespace detail {

PinnedClockScope::PinnedClockScope(QDateTime now)
    : _previous(pinnedClock), _clock(std::make_unique<PinnedClock>(std::move(now))) {
  pinnedClock = _clock.get();
}
PinnedClockScope::~PinnedClockScope() { pinnedClock = _previous; }

}  // namespace detail

Clock& appClock() {
  if (pinnedClock) return *pinnedClock;
  return currentClock() ? *currentClock() : systemClock();
}
void setAppClock(Clock* clock) { currentClock() = clock; }

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

std::unique_ptr<Timer> SystemClock::singleShot(Millis delay, std::function<void()> callback) {
  return std::make_unique<QtTimer>(delay, false, std::move(callback));
}

std::unique_ptr<Timer> SystemClock::periodic(Millis interval, std::function<void()> callback) {
  return std::make_unique<QtTimer>(interval, true, std::move(callback));
}

struct VirtualClock::Entry {
  qint64 interval = 0;  // 0 for one-shot
  std::function<void()> callback;
  bool active = true;
};

class VirtualClock::VirtualTimer : public Timer {
 public:
  explicit VirtualTimer(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
  ~VirtualTimer() override { cancel(); }
  void cancel() override { _entry->active = false; }
  bool isActive() const override { return _entry->active; }

 private:
  std::shared_ptr<Entry> _entry;
};

VirtualClock::VirtualClock(QDateTime start) : _now(std::move(start)) {}
VirtualClock::~VirtualClock() = default;

std::unique_ptr<Timer> VirtualClock::schedule(Millis delay, Millis interval, std::function<void()> callback) {
  auto entry = std::make_shared<Entry>();
  entry->interval = interval.count();
  entry->callback = std::move(callback);
  _timers.emplace(std::make_pair(_now.toMSecsSinceEpoch() + std::max<qint64>(0, delay.count()), _sequence++), entry);
  return std::make_unique<VirtualTimer>(entry);
}

std::unique_ptr<Timer> VirtualClock::singleShot(Millis delay, std::function<void()> callback) {
  return schedule(delay, Millis(0), std::move(callback));
}

std::unique_ptr<Timer> VirtualClock::periodic(Millis interval, std::function<void()> callback) {
  return schedule(interval, std::max(interval, Millis(1)), std::move(callback));
}

void VirtualClock::advance(Millis by) {
  const qint64 target = _now.toMSecsSinceEpoch() + by.count();
  while (!_timers.empty()) {
    auto it = _timers.begin();
    if (it->first.first > target) break;
    auto entry = it->second;
    const qint64 due = it->first.first;
    _timers.erase(it);
    if (!entry->active) continue;
    if (due > _now.toMSecsSinceEpoch()) _now = QDateTime::fromMSecsSinceEpoch(due);
    if (entry->interval > 0) {
      _timers.emplace(std::make_pair(due + entry->interval, _sequence++), entry);
    } else {
      entry->active = false;
    }
    auto callback = entry->callback;
    callback();
  }
  if (target > _now.toMSecsSinceEpoch()) _now = QDateTime::fromMSecsSinceEpoch(target);
}

}  // namespace pm
