#include "core/services/crash_reporting.h"

#include "core/utils/error.h"
#include "core/utils/log.h"

namespace pm {

void reportError(const QString& error, const QString& tag) {
  logLine(QStringLiteral("[crash] (") + tag + QStringLiteral(") ") + error);
}

void reportError(std::exception_ptr error, const QString& tag) { reportError(describeException(error), tag); }

}  // namespace pm
