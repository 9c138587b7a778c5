#include "features/stats/application/stats_providers.h"

#include "features/timer/application/sessions_revision.h"

namespace pm {

const FutureProvider<UsageSummary> statsSummaryProvider{
    [](Ref& ref) -> Task<UsageSummary> {
      ref.watch(sessionsRevisionProvider);
      co_return UsageSummary{};
    },
    {.name = "statsSummaryProvider"}};

const FutureProvider<CategoryProgress> studyProgressProvider{
    [](Ref& ref) -> Task<CategoryProgress> {
      ref.watch(sessionsRevisionProvider);
      co_return CategoryProgress::untracked(TrackingCategory::study);
    },
    {.name = "studyProgressProvider"}};

}  // namespace pm
