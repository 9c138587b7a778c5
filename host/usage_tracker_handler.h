#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"

#include "desktop_entries.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace pm::host {

// Answers the usage-tracker channel. `setup` starts LarchwellTracker when it does not run and answers
// whether it runs afterwards; `isRunning` answers whether it runs. The tracker runs while another
// process holds the exclusive lock on tracker.lock in its data folder.
// `getUsage`, `getSegments` and `getActivity` answer from the tracker's daily files of a day key ("date":
// null for this host's local date; anything but a real "YYYY-MM-DD" is refused before a path is made);
// `getAppName` and `getAppIcon` from the desktop entries (none for keys without one).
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

  // Where a tracker started by setup writes its output: tracker.log beside the app's log. Moved to
  // "<path>.1" at a start when above 1 MiB.
  static QString trackerLogPath();
  static constexpr qint64 kTrackerLogRotateBytes = 1024 * 1024;

  // The program setup starts; by default LarchwellTracker beside the host, then in the build tree's
  // tracker/ folder, then on PATH. Set for tests or a packaged layout; empty restores the search.
  void setTrackerProgram(const QString& path) { _program = path; }
  QString trackerProgram() const;

  // How long setup waits for a started tracker to take its lock, and how often it looks.
  static constexpr Millis kStartWait{3000};
  static constexpr Millis kStartPoll{50};
  // Tests that start a real program on a loaded machine give it longer; setup still returns as soon as
  // the lock is taken.
  void setStartWait(Millis wait) { _startWait = wait; }

  // The data folders whose desktop entries name applications (tests); by default the XDG ones.
  void setApplicationDataDirs(const QStringList& dataDirs);

 private:
  // Makes the log file ready (this account's alone); empty when it cannot be made.
  static QString openTrackerLog();
  QString dayKeyArgument(const QVariant& arguments) const;
  QString keyArgument(const QVariant& arguments) const;
  DesktopEntries& entries();

  std::unique_ptr<DesktopEntries> _entries;
  Millis _startWait = kStartWait;
  Clock& _clock;
  QString _program;
  bool _starting = false;
};

}  // namespace pm::host
