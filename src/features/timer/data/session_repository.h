#pragma once

#include "core/async/task.h"

namespace pm {

// The session store. Its start-up step opens the box `sessions`.
class DefaultSessionRepository {
 public:
  static Task<> init();
};

}  // namespace pm
