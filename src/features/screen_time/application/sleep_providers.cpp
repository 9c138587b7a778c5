#include "features/screen_time/application/sleep_providers.h"

namespace pm {

const FutureProvider<CategoryProgress> sleepProgressProvider{
    [](Ref&) -> Task<CategoryProgress> { co_return CategoryProgress::untracked(TrackingCategory::sleep); },
    {.name = "sleepProgressProvider"}};

}  // namespace pm
