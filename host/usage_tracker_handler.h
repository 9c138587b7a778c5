#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"

#include <QString>
#include <QVariant>

namespace pm::host {

// Answers the usage-tracker channel. `setup` starts LarchwellTracker when it does not run and answers
// whether it runs afterwards; `isRunning` answers whether it runs. The tracker runs while another
// process holds the exclusive lock on tracker.lock in its data folder.
class UsageTrackerHandler {
 public:
  explicit UsageTrackerHandler(Clock& clock = appClock());

  Task<QVariant> handle(QString method, QVariant arguments);

  // The tracker's data folder: $XDG_DATA_HOME (when absolute) or ~/.local/share, then
  // com.velmont.larchwell/usage, as the tracker finds it. Empty when there is no home folder.
  static QString dataDir();
  static QString lockPath();  // empty with dataDir()

  bool trackerRunning() const;
  Task<bool> setup();

  // The program setup starts; by default LarchwellTracker beside the host, then in the build tree's
  // tracker/ folder, then on PATH. Set for tests or a packaged layout; empty restores the search.
  void setTrackerProgram(const QString& path) { _program = path; }
  QString trackerProgram() const;

  // How long setup waits for a started tracker to take its lock, and how often it looks.
  static constexpr Millis kStartWait{3000};
  static constexpr Millis kStartPoll{50};

 private:
  Clock& _clock;
  QString _program;
  bool _starting = false;
};

}  // namespace pm::host
