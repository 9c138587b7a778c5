#pragma once

#include "core/async/task.h"
#include "core/services/pocketbase/completion.h"

#include <deque>
#include <type_traits>

namespace pm {

// A counting gate: at most `maximum` holders at once; the others wait first in, first out.
class Semaphore {
 public:
  explicit Semaphore(int maximum) : _maximum(maximum) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Completes (on the next turn of the event loop) once the caller holds a permit.
  Task<> acquire();
  // Hands the permit to the oldest waiter, or gives it back.
  void release();

  // Acquires, runs and awaits the action, releases whether it succeeded or failed, and returns its result.
  template <typename Action>
  auto run(Action action) -> std::invoke_result_t<Action&> {
    co_await acquire();
    struct Releaser {
      Semaphore* gate;
      ~Releaser() { gate->release(); }
    } releaser{this};
    co_return co_await action();
  }

  int maximum() const { return _maximum; }
  int inUse() const { return _inUse; }
  int waiting() const { return static_cast<int>(_waiters.size()); }

 private:
  const int _maximum;
  int _inUse = 0;
  std::deque<detail::Completion<>> _waiters;
};

}  // namespace pm
