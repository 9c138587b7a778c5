#pragma once

#include <QString>

#include <exception>

namespace pm {

// The crash hook: uncaught errors arrive here with a tag naming their source
// ("zone", "platform", the toolkit's name). Crash reporting is inert, so it logs.
void reportError(const QString& error, const QString& tag);
void reportError(std::exception_ptr error, const QString& tag);

}  // namespace pm
