#include "features/timer/application/timer_running.h"

namespace pm {

// The timer state machine comes later; until then no timer runs.
const Provider<bool> timerRunningProvider{[](Ref&) { return false; }, {.name = "timerRunningProvider"}};

}  // namespace pm
