#pragma once

#include <QString>

#include <exception>

namespace pm {

// The crash hook: uncaught errors arrive here with a tag naming their source ("zone", "platform",
// "Qt" for the toolkit's own errors). It logs "[crash] (<tag>) <error>"; the stack is not logged.
// It never fails. It sits below the task helpers and the provider container, which report through it.
void reportError(const QString& error, const QString& tag);
void reportError(std::exception_ptr error, const QString& tag);

}  // namespace pm
