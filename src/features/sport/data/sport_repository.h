#pragma once

#include "core/async/task.h"

namespace pm {

// Sport sessions. Its start-up step opens the box `sport_sessions`, which is otherwise left alone.
class SportRepository {
 public:
  static Task<> init();
};

}  // namespace pm
