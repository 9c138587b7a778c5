#include "core/services/stats_publish.h"

namespace pm {

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<StatsPublishTarget>);
const Provider<std::shared_ptr<StatsPublishTarget>> statsPublishTargetProvider{
    [](Ref&) { return std::shared_ptr<StatsPublishTarget>(); }, {.name = "statsPublishTargetProvider"}};

void triggerStatsPublish(Ref& ref) {
  if (auto target = ref.read(statsPublishTargetProvider)) target->publishSoon();
}

void triggerStatsPublish(ProviderContainer& container) {
  if (auto target = container.read(statsPublishTargetProvider)) target->publishSoon();
}

}  // namespace pm
