#pragma once

#include <QIcon>

namespace pm::host {

// The tray's icon, drawn here: a clock face, filled while a run goes.
QIcon trayIcon(bool running);

}  // namespace pm::host
