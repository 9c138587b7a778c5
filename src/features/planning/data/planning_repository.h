#pragma once

#include "core/async/task.h"

namespace pm {

// The store of planned half-days. Its start-up step opens the box `planned_hours`.
class PlanningRepository {
 public:
  static Task<> init();
};

}  // namespace pm
