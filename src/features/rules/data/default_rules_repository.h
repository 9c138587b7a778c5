#pragma once

#include "core/async/task.h"

namespace pm {

// Opens the boxes of the passive rules and their violations at start-up; nothing else uses them.
class DefaultRulesRepository {
 public:
  static Task<> init();
};

}  // namespace pm
