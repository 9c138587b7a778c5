#pragma once

#include "core/async/task.h"

namespace pm {

// The store of study places. Its start-up step opens the box `saved_locations`.
class SavedLocationRepository {
 public:
  static Task<> init();
};

}  // namespace pm
