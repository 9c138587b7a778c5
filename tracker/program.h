#pragma once

namespace pm::tracker {

// The whole LarchwellTracker program: returns the exit status.
// 1 (with one line on standard error) when no data folder is known, the lock cannot be taken (another
// tracker runs for this user, or the folder or lock file cannot be made), or no X display can be opened;
// 0 after SIGTERM, SIGINT, SIGHUP or the end of the X session.
int runTrackerProgram();

}  // namespace pm::tracker
