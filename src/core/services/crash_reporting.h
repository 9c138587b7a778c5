#pragma once

#include "core/async/task.h"
#include "core/utils/crash_hook.h"  // reportError, for the callers of the switch

#include <functional>

namespace pm {

// The crash-reporting switch: off, and nothing in the app turns it on. With it on, errors would go
// to a reporting client; none stands behind it, so the hook always logs.
bool crashReportingEnabled();

// Takes the app runner (the start-up's last step), runs it and completes after it.
Task<> initCrashReporting(std::function<void()> appRunner);

}  // namespace pm
