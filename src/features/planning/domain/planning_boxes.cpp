// The boxes of this feature's records, made here once; their headers declare them extern, so the sources
// that open or use one compile none of the box's code.
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"

namespace pm::store {

template class Box<ExamBlock>;
template class Box<PlannedHours>;
template class Box<Topic>;

}  // namespace pm::store
