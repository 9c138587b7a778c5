#pragma once

#include "core/async/task.h"

namespace pm {

// The store of application usage. Its start-up step opens the box `app_usage`.
class UsageRepository {
 public:
  static Task<> init();
};

}  // namespace pm
