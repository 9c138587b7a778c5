#include "core/utils/crash_hook.h"

#include "core/utils/error.h"
#include "core/utils/log.h"

namespace pm {

void reportError(const QString& error, const QString& tag) {
  try {
    logLine(QStringLiteral("[crash] (") + tag + QStringLiteral(") ") + error);
  } catch (...) {
    // The hook is the last sink: nothing may escape it.
  }
}

void reportError(std::exception_ptr error, const QString& tag) {
  QString text;
  try {
    text = describeException(error);
  } catch (...) {
    text = QStringLiteral("unknown error");
  }
  reportError(text, tag);
}

}  // namespace pm
