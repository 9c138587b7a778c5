// The main window's hide, minimise and show as the App's lifecycle hears them.
#include "window_lifecycle.h"

#include "platform/app_lifecycle.h"

#include <QMainWindow>

#include <gtest/gtest.h>

namespace pm::host {
namespace {

TEST(WindowLifecycle, HiddenOrMinimisedThenShownIsAResume) {
  QMainWindow window;
  new WindowLifecycle(window);
  std::vector<AppLifecycleState> seen;
  auto connection = QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged,
                                     [&seen](AppLifecycleState s) { seen.push_back(s); });
  window.show();
  window.activateWindow();  // focus alone changes nothing
  window.hide();
  window.show();
  window.setWindowState(Qt::WindowMinimized);
  window.setWindowState(Qt::WindowNoState);
  QObject::disconnect(connection);
  EXPECT_EQ(seen, (std::vector<AppLifecycleState>{AppLifecycleState::hidden, AppLifecycleState::resumed,
                                                  AppLifecycleState::hidden, AppLifecycleState::resumed}));
}

}  // namespace
}  // namespace pm::host
