#include "core/async/task.h"

#include "core/utils/crash_hook.h"

namespace pm {

namespace {
Task<> guarded(Task<> task, QString tag) {
  try {
    co_await std::move(task);
  } catch (...) {
    reportError(std::current_exception(), tag);
  }
}
}  // namespace

void startDetached(Task<> task, const QString& tag) {
  // The guard runs eagerly; dropping its handle lets the frame free itself when it finishes.
  auto running = guarded(std::move(task), tag);
  Q_UNUSED(running);
}

}  // namespace pm
