// The boxes of this feature's records, made here once; their headers declare them extern, so the sources
// that open or use one compile none of the box's code.
#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/sleep_record.h"

namespace pm::store {

template class Box<AppUsageRecord>;
template class Box<SleepRecord>;
template class Box<AppCategory>;
template class Box<AppSubcategory>;
template class Box<AppCategoryRule>;
template class Box<DetectedApp>;

}  // namespace pm::store
