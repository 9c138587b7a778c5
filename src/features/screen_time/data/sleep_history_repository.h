#pragma once

#include "core/async/task.h"

namespace pm {

// The store of nights of sleep. Its start-up step opens the box `sleep_records`.
class SleepHistoryRepository {
 public:
  static Task<> init();
};

}  // namespace pm
