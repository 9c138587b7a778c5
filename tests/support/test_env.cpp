#include "support/test_env.h"

#include "core/services/backend_writes.h"
#include "core/services/pocketbase/calls_in_flight.h"
#include "core/utils/log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdlib>

namespace pm::test {

namespace {
QTemporaryDir*& rootDir() {
  static QTemporaryDir* dir = nullptr;
  return dir;
}
}  // namespace

void isolateXdgDirs() {
  if (rootDir()) return;
  rootDir() = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/pellmoor-test-XXXXXX"));
  const QString root = rootDir()->path();
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString dir = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv(name, dir.toLocal8Bit().constData(), 1);
  }
  setenv("HOME", root.toLocal8Bit().constData(), 1);
}

bool waitUntil(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer bound;
  bound.start();
  while (!done()) {
    if (bound.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

QString tempRoot() { return rootDir() ? rootDir()->path() : QString(); }

LogCapture::LogCapture() {
  setLogSink([this](const QString& line) { _lines << line; });
}
LogCapture::~LogCapture() { setLogSink(nullptr); }

bool LogCapture::contains(const QString& fragment) const {
  for (const auto& line : _lines)
    if (line.contains(fragment)) return true;
  return false;
}

VirtualTime::VirtualTime() {
  setAppClock(&_clock);
  setFrameScheduler(&_frames);
}
VirtualTime::~VirtualTime() {
  setAppClock(nullptr);
  setFrameScheduler(nullptr);
}

void VirtualTime::advance(Millis by) {
  QCoreApplication::processEvents();
  _clock.advance(by);
  QCoreApplication::processEvents();
}

bool waitForBackendCalls(int boundMs) {
  // None over a few turns of the loop: a task between two of its calls resumes through the loop.
  int idleTurns = 0;
  return waitUntil([&] { return (idleTurns = backendCallsInFlight() == 0 ? idleTurns + 1 : 0) >= 3; },
                   boundMs);
}

namespace {

bool gateIdle() { return pbSyncGate().inUse() == 0 && pbSyncGate().waiting() == 0; }

void reportUndrained() {
  ADD_FAILURE() << "background writes still running: " << pbSyncGate().inUse() << " held, "
                << pbSyncGate().waiting() << " waiting, " << backendCallsInFlight() << " calls in flight";
}

// The bound is generous: a sanitizer build on a loaded two-core machine pushes slowly, and a write
// still queued when the program ends is reported as a leak far from its cause.
constexpr int kDrainBoundMs = 60000;

}  // namespace

void drainBackgroundWrites() {
  // Idle over a few turns of the loop: a chained write resumes through the loop between two holds.
  int idleTurns = 0;
  if (!waitUntil([&] { return (idleTurns = gateIdle() ? idleTurns + 1 : 0) >= 3; }, kDrainBoundMs))
    reportUndrained();
}

void drainBackgroundWrites(VirtualTime& time) {
  // A failed write waits for its retry on the virtual clock. The clock moves a second at a time, and
  // only once the writes held no call in flight over a few turns of the loop: a write between two
  // calls resumes through the loop, and a call's own time limit is on the same clock.
  int idleTurns = 0;
  int waitingTurns = 0;
  const bool drained = waitUntil(
      [&] {
        if (gateIdle()) return ++idleTurns >= 3;
        idleTurns = 0;
        waitingTurns = backendCallsInFlight() == 0 ? waitingTurns + 1 : 0;
        if (waitingTurns >= 3) {
          waitingTurns = 0;
          time.advance(std::chrono::seconds(1));
        }
        return false;
      },
      kDrainBoundMs);
  if (!drained) reportUndrained();
}

}  // namespace pm::test
