#include "features/planning/application/selected_plan_topic.h"

namespace pm {

const StateProvider<std::optional<QString>> selectedPlanTopicProvider{
    [](Ref&) { return std::optional<QString>(); }, {.name = "selectedPlanTopicProvider"}};

}  // namespace pm
