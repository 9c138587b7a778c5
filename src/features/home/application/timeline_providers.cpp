#include "features/home/application/timeline_providers.h"

namespace pm {

const FutureProvider<std::vector<TimelineEntry>> todayTimelineProvider{
    [](Ref&) -> Task<std::vector<TimelineEntry>> { co_return std::vector<TimelineEntry>{}; },
    {.name = "todayTimelineProvider"}};

const FutureProvider<std::vector<TimelineEntry>> weekTimelineProvider{
    [](Ref&) -> Task<std::vector<TimelineEntry>> { co_return std::vector<TimelineEntry>{}; },
    {.name = "weekTimelineProvider"}};

}  // namespace pm
