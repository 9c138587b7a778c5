#pragma once

#include "core/async/task.h"

namespace pm {

// The store of exams. Its start-up step opens the box `exam_blocks`.
class ExamRepository {
 public:
  static Task<> init();
};

}  // namespace pm
