#include "features/stats/application/stats_providers.h"

namespace pm {

const FutureProvider<UsageSummary> statsSummaryProvider{[](Ref&) -> Task<UsageSummary> { co_return UsageSummary{}; },
                                                        {.name = "statsSummaryProvider"}};

const FutureProvider<CategoryProgress> studyProgressProvider{
    [](Ref&) -> Task<CategoryProgress> { co_return CategoryProgress::untracked(TrackingCategory::study); },
    {.name = "studyProgressProvider"}};

}  // namespace pm
