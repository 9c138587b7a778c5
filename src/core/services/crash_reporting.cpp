#include "core/services/crash_reporting.h"

namespace pm {

bool crashReportingEnabled() { return false; }

Task<> initCrashReporting(std::function<void()> appRunner) {
  if (appRunner) appRunner();
  co_return;
}

}  // namespace pm
