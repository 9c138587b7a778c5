#include "features/timer/application/topic_name_lookup.h"

namespace pm {

const Provider<TopicNameLookup> topicNameLookupProvider{
    [](Ref&) -> TopicNameLookup { return [](const QString&) { return std::optional<QString>(); }; },
    {.name = "topicNameLookupProvider"}};

}  // namespace pm
