#pragma once

#include <functional>
#include <vector>

namespace pm {

// "After the next frame": work that must wait until the interface has finished its current build
// (provider invalidations from sync callbacks). The app flushes after each event-loop turn; tests flush by hand.
class FrameScheduler {
 public:
  virtual ~FrameScheduler() = default;
  virtual void schedule(std::function<void()> callback) = 0;
};

// Queues callbacks and runs them when flush() is called (tests), or on the next event-loop turn when automatic.
class QueuedFrameScheduler : public FrameScheduler {
 public:
  explicit QueuedFrameScheduler(bool automatic) : _automatic(automatic) {}
  void schedule(std::function<void()> callback) override;
  // Runs what is queued now; callbacks queued while flushing wait for the next flush.
  void flush();
  int pending() const { return static_cast<int>(_queue.size()); }

 private:
  bool _automatic;
  bool _flushQueued = false;
  std::vector<std::function<void()>> _queue;
};

FrameScheduler& frameScheduler();
void setFrameScheduler(FrameScheduler* scheduler);  // nullptr restores the automatic one

inline void afterNextFrame(std::function<void()> callback) { frameScheduler().schedule(std::move(callback)); }

}  // namespace pm
