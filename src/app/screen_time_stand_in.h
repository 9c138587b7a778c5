#pragma once

class QWidget;

namespace pm {

class AppRouter;

// The "/home/screen-time" page until the screen-time screen is built: its title and the "Manage
// categories" button that opens the rules screen.
QWidget* buildScreenTimeStandIn(AppRouter* router);

}  // namespace pm
