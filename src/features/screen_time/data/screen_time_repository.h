#pragma once

#include "core/async/task.h"

namespace pm {

// Screen-time device state in the `settings` box. Its start-up step opens that untyped box plainly:
// a failure to open reaches the caller.
class ScreenTimeRepository {
 public:
  static Task<> init();
};

}  // namespace pm
