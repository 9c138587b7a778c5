#pragma once

#include "core/async/task.h"

namespace pm {

// The store of study topics. Its start-up step opens the box `topics`.
class TopicRepository {
 public:
  static Task<> init();
};

}  // namespace pm
