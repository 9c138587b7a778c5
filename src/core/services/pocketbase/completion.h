#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pm::detail {

// Resumes a suspended coroutine on the next turn of the event loop, never from inside the caller.
inline void resumeLater(std::coroutine_handle<> handle) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

// A one-shot result that any number of coroutines can await. Copies share the same state.
// Only the first complete() or fail() counts.
template <typename T = std::monostate>
class Completion {
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    bool done = false;
  };

 public:
  bool isDone() const { return _state->done; }

  void complete(T value = T{}) {
    if (_state->done) return;
    _state->value = std::move(value);
    finish();
  }
  void fail(std::exception_ptr error) {
    if (_state->done) return;
    _state->error = std::move(error);
    finish();
  }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    T await_resume() const {
      if (state->error) std::rethrow_exception(state->error);
      return *state->value;
    }
  };
  Awaiter operator co_await() const { return Awaiter{_state}; }

 private:
  void finish() {
    _state->done = true;
    auto waiters = std::move(_state->waiters);
    _state->waiters.clear();
    for (auto handle : waiters) resumeLater(handle);
  }

  std::shared_ptr<State> _state = std::make_shared<State>();
};

// co_await nextTurn(): continue on the next turn of the event loop.
struct NextTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const { resumeLater(handle); }
  void await_resume() const noexcept {}
};
inline NextTurn nextTurn() { return {}; }

}  // namespace pm::detail
