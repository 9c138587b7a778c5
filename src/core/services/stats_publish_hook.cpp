#include "core/services/stats_publish_hook.h"

namespace pm {

namespace {
StatsPublishTarget* gTarget = nullptr;
}

void triggerStatsPublish() {
  if (gTarget) gTarget->publishSoon();
}

void setStatsPublishTarget(StatsPublishTarget* target) { gTarget = target; }

StatsPublishTarget* statsPublishTarget() { return gTarget; }

}  // namespace pm
