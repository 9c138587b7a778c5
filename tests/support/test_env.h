#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "core/async/clock.h"
#include "core/async/frame_scheduler.h"

namespace pm::test {

// Gives the process its own XDG_* folders under a temporary directory (called by the test mains).
void isolateXdgDirs();
// The temporary root created by isolateXdgDirs().
QString tempRoot();

// Runs the event loop until done() holds (network replies from a loopback server arrive in real time);
// the bound only keeps a broken test from hanging. False when the bound ran out.
bool waitUntil(const std::function<bool()>& done, int boundMs = 5000);

// Runs the event loop until no backend call of any client waits for its answer (see
// backendCallsInFlight) over a few turns of the loop; false when the bound ran out. Virtual time moved after this cannot run out a
// call's time limit.
bool waitForBackendCalls(int boundMs = 30000);

// Lets the backend writes started without waiting (the shared write gate) run to their end, so that no
// write outlives a test's store and client.
void drainBackgroundWrites();

// Captures log lines while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const QStringList& lines() const { return _lines; }
  bool contains(const QString& fragment) const;
  void clear() { _lines.clear(); }

 private:
  QStringList _lines;
};

// Installs a virtual clock and a manual frame scheduler while alive.
class VirtualTime {
 public:
  VirtualTime();
  ~VirtualTime();
  VirtualClock& clock() { return _clock; }
  QueuedFrameScheduler& frames() { return _frames; }
  // Advances time and lets queued Qt events (network replies, posted calls) run.
  void advance(Millis by);

 private:
  VirtualClock _clock;
  QueuedFrameScheduler _frames{false};
};

// As drainBackgroundWrites, moving the virtual clock on so that failed writes run through their retries.
// Time moves only while no backend call waits for its answer.
void drainBackgroundWrites(VirtualTime& time);

}  // namespace pm::test
