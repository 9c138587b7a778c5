#include "features/sport/application/sport_notifier.h"

namespace pm {

const FutureProvider<CategoryProgress> sportProgressProvider{
    [](Ref&) -> Task<CategoryProgress> { co_return CategoryProgress::untracked(TrackingCategory::sport); },
    {.name = "sportProgressProvider"}};

}  // namespace pm
