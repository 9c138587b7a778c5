#pragma once

#include "core/async/clock.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace pm {

// Pure work (decoding, building records) on the shared thread pool, awaited from the event loop:
// `co_await onWorker(f)` runs f() on a pool thread and resumes the awaiting coroutine on the event
// loop's thread with f's result, or rethrows what f threw. f must touch nothing the event loop owns
// (no box, store, QObject of the loop or shared state): it gets its input by value. While it runs,
// appClock() on its thread answers the instant it was handed over at, since the clock belongs to the
// event loop.
namespace detail {

template <typename T>
struct WorkerOutcome {
  std::optional<T> value;
  std::exception_ptr error;
};

// Pins appClock() on the current thread for its lifetime.
class PinnedClockScope {
 public:
  explicit PinnedClockScope(QDateTime now);
  ~PinnedClockScope();
  PinnedClockScope(const PinnedClockScope&) = delete;
  PinnedClockScope& operator=(const PinnedClockScope&) = delete;

 private:
  Clock* _previous;
  std::unique_ptr<Clock> _clock;
};

template <typename T>
class WorkerAwaiter {
 public:
  explicit WorkerAwaiter(QFuture<WorkerOutcome<T>> future) : _future(std::move(future)) {}

  bool await_ready() const { return _future.isFinished(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    // The watcher lives on the awaiting thread and goes with the awaiter, so its signal resumes the
    // coroutine on the event loop and never after the coroutine is gone.
    _watcher = std::make_unique<QFutureWatcher<WorkerOutcome<T>>>();
    QObject::connect(_watcher.get(), &QFutureWatcherBase::finished, _watcher.get(),
                     [waiting] { waiting.resume(); });
    _watcher->setFuture(_future);
  }
  T await_resume() {
    _watcher.reset();
    WorkerOutcome<T> outcome = _future.takeResult();  // moved out: results can be large
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
  }

 private:
  QFuture<WorkerOutcome<T>> _future;
  std::unique_ptr<QFutureWatcher<WorkerOutcome<T>>> _watcher;
};

}  // namespace detail

// The pending result of onWorker: await it once, on the event loop.
template <typename T>
using Working = detail::WorkerAwaiter<T>;

template <typename F, typename T = std::invoke_result_t<F&>>
detail::WorkerAwaiter<T> onWorker(F work) {
  static_assert(!std::is_void_v<T>, "work on a worker returns its result");
  auto promise = std::make_shared<QPromise<detail::WorkerOutcome<T>>>();
  QFuture<detail::WorkerOutcome<T>> future = promise->future();
  promise->start();
  // Held through a shared pointer: the pool takes a copyable function.
  auto job = std::make_shared<F>(std::move(work));
  QThreadPool::globalInstance()->start([promise, job, handedOver = appClock().now()] {
    detail::WorkerOutcome<T> outcome;
    try {
      detail::PinnedClockScope pinned(handedOver);
      outcome.value.emplace((*job)());
    } catch (...) {
      outcome.error = std::current_exception();
    }
    promise->addResult(std::move(outcome));
    promise->finish();
  });
  return detail::WorkerAwaiter<T>(std::move(future));
}

}  // namespace pm
