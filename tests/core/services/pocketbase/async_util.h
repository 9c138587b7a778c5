#pragma once

#include "core/async/task.h"

#include <functional>

namespace pm::test {

// Starts a coroutine lambda detached while keeping the lambda (and its captures) alive until it ends.
inline Task<> runOwned(std::function<Task<>()> body) { co_await body(); }
inline void spawn(std::function<Task<>()> body) { startDetached(runOwned(std::move(body))); }

}  // namespace pm::test
