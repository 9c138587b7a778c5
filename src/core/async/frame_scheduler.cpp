#include "core/async/frame_scheduler.h"

#include <QCoreApplication>
#include <QTimer>

namespace pm {

void QueuedFrameScheduler::schedule(std::function<void()> callback) {
  _queue.push_back(std::move(callback));
  if (_automatic && !_flushQueued && QCoreApplication::instance()) {
    _flushQueued = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
      _flushQueued = false;
      flush();
    });
  }
}

void QueuedFrameScheduler::flush() {
  auto batch = std::move(_queue);
  _queue.clear();
  for (auto& callback : batch) callback();
}

namespace {
FrameScheduler*& current() {
  static FrameScheduler* scheduler = nullptr;
  return scheduler;
}
QueuedFrameScheduler& automaticScheduler() {
  static QueuedFrameScheduler scheduler(true);
  return scheduler;
}
}  // namespace

FrameScheduler& frameScheduler() { return current() ? *current() : automaticScheduler(); }
void setFrameScheduler(FrameScheduler* scheduler) { current() = scheduler; }

}  // namespace pm
