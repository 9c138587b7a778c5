#pragma once

#include <QCoroTask>
#include <QString>

namespace pm {

template <typename T = void>
using Task = QCoro::Task<T>;

// Starts a task without awaiting it. A failure reaches the crash hook with the tag (default "zone");
// it never crosses the event loop.
void startDetached(Task<> task, const QString& tag = QStringLiteral("zone"));

// Runs a task to completion on a nested event loop (tests, benchmarks, start-up edges).
template <typename T>
T runSync(Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

}  // namespace pm
