#include "features/home/application/timeline_providers.h"

#include "features/timer/application/sessions_revision.h"

namespace pm {

const FutureProvider<std::vector<TimelineEntry>> todayTimelineProvider{
    [](Ref& ref) -> Task<std::vector<TimelineEntry>> {
      ref.watch(sessionsRevisionProvider);
      co_return std::vector<TimelineEntry>{};
    },
    {.name = "todayTimelineProvider"}};

const FutureProvider<std::vector<TimelineEntry>> weekTimelineProvider{
    [](Ref& ref) -> Task<std::vector<TimelineEntry>> {
      ref.watch(sessionsRevisionProvider);
      co_return std::vector<TimelineEntry>{};
    },
    {.name = "weekTimelineProvider"}};

}  // namespace pm
