#pragma once

#include "core/async/task.h"

namespace pm {

// The App's client of the host's app-blocking channel. This desktop's host has no application picker
// and no app blocking: it answers both calls at once, and a call that fails is let go.
class ScreenTimeChannel {
 public:
  // Whether the host blocks applications at all; this desktop's does not.
  static constexpr bool kBlocksApps = false;

  // Shows the system's application picker.
  static Task<> presentPicker();
  // Blocks the picked applications until the given instant (epoch seconds).
  static Task<> startBlocking(qint64 untilEpochSeconds);
};

}  // namespace pm
