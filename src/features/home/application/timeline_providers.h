#pragma once

#include "core/di/di.h"
#include "core/domain/timeline_entry.h"

#include <vector>

namespace pm {

// The home strip's entries and the 29-day week timeline; empty until the timelines are wired in. Both
// recompute when the sessions revision changes.
extern const FutureProvider<std::vector<TimelineEntry>> todayTimelineProvider;
extern const FutureProvider<std::vector<TimelineEntry>> weekTimelineProvider;

}  // namespace pm
