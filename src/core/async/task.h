#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace pm {

template <typename T = void>
using Task = QCoro::Task<T>;

// Starts a task without awaiting it. A failure reaches the crash hook with the tag (default "zone");
// it never crosses the event loop.
void startDetached(Task<> task, const QString& tag = QStringLiteral("zone"));

namespace detail {
template <typename T>
Task<> captureOutcome(Task<T> task, std::optional<T>& result, std::exception_ptr& error) {
  try {
    result.emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
}
inline Task<> captureOutcome(Task<> task, std::exception_ptr& error) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
}
}  // namespace detail

// Runs a task to completion on a nested event loop (tests, benchmarks, start-up edges) and rethrows
// its failure (QCoro's waitFor alone would never return from a failed task).
template <typename T>
T runSync(Task<T>&& task) {
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    QCoro::waitFor(detail::captureOutcome(std::move(task), error));
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> result;
    QCoro::waitFor(detail::captureOutcome<T>(std::move(task), result, error));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}

}  // namespace pm
