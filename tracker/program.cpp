#include "tracker/program.h"

#include "tracker/clock.h"
#include "tracker/daily_files.h"
#include "tracker/instance_lock.h"
#include "tracker/sources.h"
#include "tracker/tracker.h"
#include "tracker/x11_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace pm::tracker {

namespace {

double monotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Next due time of a repeating timer; missed firings are not made up.
double nextDue(double due, double interval, double now) {
  due += interval;
  return due <= now ? now + interval : due;
}

// The one line on standard error when the lock cannot be had.
void failWithoutLock(InstanceLock::Result result, const std::string& dir) {
  if (result == InstanceLock::Result::HeldElsewhere) {
    std::fputs("LarchwellTracker: another tracker is already running for this user\n", stderr);
  } else {
    std::fprintf(stderr, "LarchwellTracker: cannot take the lock %s/%s: %s\n", dir.c_str(), kLockFileName,
                 std::strerror(errno));
  }
}

}  // namespace

int runTrackerProgram() {
  tzset();
  const auto dir = dataDirFromEnvironment();
  if (!dir) {
    std::fputs("LarchwellTracker: no home folder or XDG_DATA_HOME to keep the usage files in\n", stderr);
    return 1;
  }
  // Without the lock nothing is written: two trackers would overwrite each other's files. The host starts
  // the tracker again later.
  const std::string lockPath = *dir + "/" + kLockFileName;
  InstanceLock lock;
  const auto locked = makePrivateFolder(*dir) ? lock.acquire(lockPath) : InstanceLock::Result::Unavailable;
  if (locked != InstanceLock::Result::Acquired) {
    failWithoutLock(locked, *dir);
    return 1;
  }
  auto x11 = X11Session::open();
  if (!x11) {
    std::fputs("LarchwellTracker: cannot open the X display (is DISPLAY set?)\n", stderr);
    return 1;
  }

  SystemClock clock;
  NoBrowserSource browser;
  DailyFiles files(*dir);
  files.removeStaleTemporaries();
  Tracker tracker(clock, *x11, *x11, browser, files);
  tracker.start();

  // Termination signals arrive on a descriptor, so their steps run in the loop and never inside a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);  // sent at logout: the day's files are written as for SIGTERM
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd < 0) {
    std::fputs("LarchwellTracker: cannot watch termination signals\n", stderr);
    return 1;
  }

  double start = monotonicNow();
  double flushDue = start + Tracker::kFlushInterval;
  double tabDue = start + Tracker::kTabSampleInterval;
  // Deleting the data folder deletes the lock file with it: both are made again before anything is written.
  // When another tracker took the lock meanwhile, this one leaves without writing.
  const auto keepLock = [&] {
    const auto kept = lock.keep(lockPath);
    if (kept != InstanceLock::Result::Acquired) failWithoutLock(kept, *dir);
    return kept == InstanceLock::Result::Acquired;
  };
  for (;;) {
    if (!keepLock()) return 1;
    if (x11->processEvents()) tracker.activation();
    if (x11->lost()) {
      tracker.terminate();
      return 0;
    }
    x11->flush();
    const double now = monotonicNow();
    const double due = std::min(flushDue, tabDue);
    const int timeoutMs = due <= now ? 0 : static_cast<int>((due - now) * 1000.0) + 1;
    pollfd fds[2] = {{x11->connectionFd(), POLLIN, 0}, {signalFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    const int pollError = errno;
    if (!keepLock()) return 1;
    if (ready < 0 && pollError != EINTR) {
      tracker.terminate();
      return 1;
    }
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      signalfd_siginfo info{};
      [[maybe_unused]] const auto n = ::read(signalFd, &info, sizeof info);
      // An activation already on the wire still counts before the last write.
      if (x11->processEvents()) tracker.activation();
      tracker.terminate();
      return 0;
    }
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
      x11->processEvents();  // lets Xlib notice the lost connection
    }
    const double after = monotonicNow();
    if (after >= tabDue) {
      tracker.tabPoll();
      tabDue = nextDue(tabDue, Tracker::kTabSampleInterval, after);
    }
    if (after >= flushDue) {
      tracker.flushTick();
      flushDue = nextDue(flushDue, Tracker::kFlushInterval, after);
    }
  }
}

}  // namespace pm::tracker
