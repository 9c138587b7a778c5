#pragma once

#include "core/async/task.h"
#include "core/store/box_store.h"
#include "core/store/store_errors.h"
#include "core/store/store_log.h"
#include "core/utils/log.h"

#include <QString>

#include <type_traits>
#include <utility>

namespace pm::store {

namespace detail {
template <typename R>
struct OpenResult {
  using type = R;
  static constexpr bool isTask = false;
};
template <typename R>
struct OpenResult<QCoro::Task<R>> {
  using type = R;
  static constexpr bool isTask = true;
};
}  // namespace detail

// Opens a box through `open` (a callable yielding the box, or a Task of it). When the box's
// content cannot be decoded, logs the reset, moves the unreadable data file aside and opens the
// box once more, empty; a second failure reaches the caller. A box locked by another running
// instance or an I/O error is not a reason to reset: those reach the caller at once.
// BoxStore::openBoxBehind keeps to the same policy for the boxes it reads on a worker.
template <typename Open>
auto openBoxSafe(QString name, Open open, BoxStore& store = appStore())
    -> Task<typename detail::OpenResult<std::invoke_result_t<Open&>>::type> {
  using Result = detail::OpenResult<std::invoke_result_t<Open&>>;
  QString failure;
  try {
    if constexpr (Result::isTask)
      co_return co_await open();
    else
      co_return open();
  } catch (const BoxDecodeError& e) {
    failure = e.message();
  }
  logLine(boxResetLine(name, failure));
  store.moveBoxAside(name);
  if constexpr (Result::isTask)
    co_return co_await open();
  else
    co_return open();
}

// The usual case: the typed box of that name in the store.
template <RecordType T>
Task<std::shared_ptr<Box<T>>> openBoxSafe(QString name, BoxStore& store = appStore()) {
  return openBoxSafe(name, [&store, name] { return store.openBox<T>(name); }, store);
}

}  // namespace pm::store
