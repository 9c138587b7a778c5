#pragma once

#include "core/di/di.h"

#include <memory>

namespace pm {

// The running statistics publisher, as triggerStatsPublish reaches it.
class StatsPublishTarget {
 public:
  virtual ~StatsPublishTarget() = default;
  virtual void publishSoon() = 0;
};

// None (signed out) by default; the sync layer overrides it with the publisher it runs while signed
// in, and gives none again at sign-out.
extern const Provider<std::shared_ptr<StatsPublishTarget>> statsPublishTargetProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<StatsPublishTarget>);

// Asks the running publisher to publish soon; does nothing while none runs.
void triggerStatsPublish(Ref& ref);
void triggerStatsPublish(ProviderContainer& container);

}  // namespace pm
