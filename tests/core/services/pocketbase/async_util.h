#pragma once

#include "core/async/task.h"

#include <exception>
#include <functional>
#include <optional>

namespace pm::test {

// Starts a coroutine lambda detached while keeping the lambda (and its captures) alive until it ends.
inline Task<> runOwned(std::function<Task<>()> body) { co_await body(); }
inline void spawn(std::function<Task<>()> body) { startDetached(runOwned(std::move(body))); }

// runSync that passes a failure on (QCoro's waitFor never returns when the task throws).
template <typename T>
Task<std::pair<std::optional<T>, std::exception_ptr>> captureOutcome(Task<T> task) {
  std::pair<std::optional<T>, std::exception_ptr> outcome;
  try {
    outcome.first = co_await std::move(task);
  } catch (...) {
    outcome.second = std::current_exception();
  }
  co_return outcome;
}

struct Failure {
  std::exception_ptr error;
};
inline Task<Failure> captureFailure(Task<> task) {
  Failure failure;
  try {
    co_await std::move(task);
  } catch (...) {
    failure.error = std::current_exception();
  }
  co_return failure;
}

template <typename T>
T await(Task<T>&& task) {
  if constexpr (std::is_void_v<T>) {
    if (auto failure = runSync(captureFailure(std::move(task))); failure.error) std::rethrow_exception(failure.error);
  } else {
    auto outcome = runSync(captureOutcome(std::move(task)));
    if (outcome.second) std::rethrow_exception(outcome.second);
    return std::move(*outcome.first);
  }
}

}  // namespace pm::test
