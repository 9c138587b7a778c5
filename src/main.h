#pragma once

#include <QStringList>

class QMainWindow;

namespace pm {

// What the desktop host hands the App at start: its one main window (created, not yet shown) and the
// process's command-line arguments. The host has registered both channel handlers before the call and
// shows the window and runs the event loop after it returns.
struct HostContext {
  QMainWindow* window = nullptr;
  QStringList arguments;
};

// The App's entry, called once by the host on the main thread.
void appMain(HostContext& host);

}  // namespace pm
