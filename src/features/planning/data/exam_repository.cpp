#include "features/planning/data/exam_repository.h"

#include "core/store/open_box_safe.h"
#include "features/planning/domain/exam_block.h"

namespace pm {

Task<> ExamRepository::init() { co_await store::openBoxSafe<ExamBlock>(QStringLiteral("exam_blocks")); }

}  // namespace pm
