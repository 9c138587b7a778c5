#include "features/timer/application/timer_running.h"

#include "features/timer/application/timer_notifier.h"

namespace pm {

const Provider<bool> timerRunningProvider{
    [](Ref& ref) { return ref.watch(timerProvider.select([](const TimerState& s) { return s.isRunning(); })); },
    {.name = "timerRunningProvider"}};

}  // namespace pm
