#pragma once

namespace pm {

// The running statistics publisher, as the global hook reaches it.
class StatsPublishTarget {
 public:
  virtual ~StatsPublishTarget() = default;
  virtual void publishSoon() = 0;
};

// Asks the running publisher to publish soon; does nothing while none runs (signed out).
void triggerStatsPublish();
// The root state registers the publisher at sign-in and clears it (nullptr) at sign-out.
void setStatsPublishTarget(StatsPublishTarget* target);
StatsPublishTarget* statsPublishTarget();

}  // namespace pm
