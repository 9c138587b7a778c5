#pragma once

#include "menu_bar_handler.h"
#include "usage_tracker_handler.h"

#include "core/async/clock.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QSystemTrayIcon;

namespace pm::host {

class SingleInstance;

// What the host puts around the App: the main window (it reports hides and shows to the App's
// lifecycle), the tray item, and the handlers of the App's channels, registered while this lives.
// The program and the acceptance tests assemble the app through it.
class HostShell {
 public:
  // withTray: make the tray item (the program asks whether the desktop has a tray).
  HostShell(Clock& clock, bool withTray);
  ~HostShell();
  HostShell(const HostShell&) = delete;
  HostShell& operator=(const HostShell&) = delete;

  QMainWindow& window() { return _window; }
  QSystemTrayIcon* tray() const { return _tray.get(); }
  MenuBarHandler& menuBar() { return *_menuBar; }
  UsageTrackerHandler& usageTracker() { return _usageTracker; }

  // Shows the window, un-minimised and in front.
  void bringToFront();
  // A later start's arguments bring the window to the front and go to the App's links.
  void followHandOvers(SingleInstance& instance);

 private:
  QMainWindow _window;
  std::unique_ptr<QSystemTrayIcon> _tray;
  std::unique_ptr<MenuBarHandler> _menuBar;
  UsageTrackerHandler _usageTracker;
};

}  // namespace pm::host
