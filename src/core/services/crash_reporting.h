#pragma once

#include "core/async/task.h"

#include <QString>

#include <exception>
#include <functional>

namespace pm {

// The crash-reporting switch: off, and nothing in the app turns it on. With it on, errors would go
// to a reporting client; none stands behind it, so the hook always logs.
bool crashReportingEnabled();

// Takes the app runner (the start-up's last step), runs it and completes after it.
Task<> initCrashReporting(std::function<void()> appRunner);

// The crash hook: uncaught errors arrive here with a tag naming their source ("zone", "platform",
// "Qt" for the toolkit's own errors). It logs "[crash] (<tag>) <error>"; the stack is not logged.
// It never fails.
void reportError(const QString& error, const QString& tag);
void reportError(std::exception_ptr error, const QString& tag);

}  // namespace pm
