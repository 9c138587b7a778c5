#pragma once

#include "core/async/task.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pm {

// Turns "open something modal and call back once with the answer" into an awaitable task.
// The opener receives the callback; it must call it exactly once (also when its view is destroyed).
template <typename T>
class ModalResult {
 public:
  using Done = std::function<void(std::optional<T>)>;

  explicit ModalResult(std::function<void(Done)> opener) : _state(std::make_shared<State>()) {
    opener([state = _state](std::optional<T> value) {
      if (state->done) return;
      state->done = true;
      state->value = std::move(value);
      if (auto h = std::exchange(state->handle, {})) h.resume();
    });
  }
  ModalResult(ModalResult&& other) noexcept = default;
  ~ModalResult() {
    // A coroutine destroyed while waiting must not be resumed later.
    if (_state) _state->handle = {};
  }

  bool await_ready() const noexcept { return _state->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { _state->handle = h; }
  std::optional<T> await_resume() { return std::move(_state->value); }

 private:
  struct State {
    bool done = false;
    std::optional<T> value;
    std::coroutine_handle<> handle;
  };
  std::shared_ptr<State> _state;
};

}  // namespace pm
