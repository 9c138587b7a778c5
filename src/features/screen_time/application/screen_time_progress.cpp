#include "features/screen_time/application/screen_time_progress.h"

namespace pm {

const FutureProvider<CategoryProgress> screenTimeProgressProvider{
    [](Ref&) -> Task<CategoryProgress> { co_return CategoryProgress::untracked(TrackingCategory::screenTime); },
    {.name = "screenTimeProgressProvider"}};

}  // namespace pm
