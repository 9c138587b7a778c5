#pragma once

#include <functional>

class QWidget;

namespace pm::host {

// For the start-up benchmark (bench/startup): when PELLMOOR_EXIT_AFTER_FIRST_FRAME is set, the first
// frame painted in `window` once `shown()` is true ends the program. After that frame it prints one line
// "first-frame <steady-clock ns> <VmRSS kB> <VmHWM kB> <central widget name>" to standard output and
// quits the event loop. Does nothing when the variable is not set.
void exitAfterFirstFrameIfAsked(QWidget& window, std::function<bool()> shown = {});

}  // namespace pm::host
