#include "features/timer/application/timer_settings.h"

namespace pm {

const Provider<TimerSettingsReader> timerSettingsProvider{
    [](Ref&) -> TimerSettingsReader { return [] { return TimerSettings{}; }; }, {.name = "timerSettingsProvider"}};

const Provider<TopicNameLookup> topicNameLookupProvider{
    [](Ref&) -> TopicNameLookup { return [](const QString&) { return std::optional<QString>(); }; },
    {.name = "topicNameLookupProvider"}};

}  // namespace pm
