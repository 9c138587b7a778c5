#pragma once

#include "core/async/task.h"

namespace pm {

// The App's client of the host's usage-tracker channel.
class UsageTrackerChannel {
 public:
  // Asks the host to set the usage tracker up: true when it did; an empty answer is false. A failure of
  // the channel call reaches the caller.
  static Task<bool> setup();
};

}  // namespace pm
