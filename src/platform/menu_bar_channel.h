#pragma once

#include "core/async/task.h"

namespace pm {

// The host's menu-bar timer item. Each call completes when the host has answered or the call has
// failed; failures (no handler, an error answer) are swallowed.
class MenuBarChannel {
 public:
  MenuBarChannel() = delete;
  static Task<> startTimer(int peopleStudying, qint64 startedAtEpoch);
  static Task<> stopTimer();
  static Task<> updatePeople(int peopleStudying);
};

}  // namespace pm
