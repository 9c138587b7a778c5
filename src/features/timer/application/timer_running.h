#pragma once

#include "core/di/di.h"

namespace pm {

// Whether the focus timer's status is running.
extern const Provider<bool> timerRunningProvider;

}  // namespace pm
