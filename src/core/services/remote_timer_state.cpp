#include "core/services/remote_timer_state.h"

namespace pm {

const Provider<std::shared_ptr<TimerStatePublisher>> timerStatePublisherProvider{
    [](Ref&) { return std::shared_ptr<TimerStatePublisher>(); }, {.name = "timerStatePublisherProvider"}};

}  // namespace pm
