// pellmoor: the desktop host. Creates the window and the tray item, answers the App's two channels,
// keeps one instance per user, and hands the App its start.
#include "first_frame.h"
#include "font_warm_up.h"
#include "host_shell.h"
#include "single_instance.h"

#include "app/main.h"
#include "core/utils/error.h"
#include "platform/app_links.h"

#include <QApplication>
#include <QMainWindow>
#include <QSystemTrayIcon>

#include <cstdio>

int main(int argc, char** argv) {
  const pm::host::FontConfigLoad fontConfig;
  QApplication app(argc, argv);
  // Declared after the application: its thread uses the font database, which ends with it.
  const pm::host::FontWarmUp fonts(&fontConfig);
  QApplication::setApplicationName(QStringLiteral("pellmoor"));
  QApplication::setDesktopFileName(QStringLiteral("pellmoor"));
  const QStringList arguments = QApplication::arguments();

  pm::host::SingleInstance instance(pm::host::SingleInstance::defaultBasePath());
  switch (pm::runSync(instance.start(arguments.mid(1)))) {
    case pm::host::SingleInstance::Outcome::HandedOver:
      return 0;
    case pm::host::SingleInstance::Outcome::Failed:
      std::fputs("pellmoor: another Pellmoor is running but does not answer\n", stderr);
      return 1;
    case pm::host::SingleInstance::Outcome::Standalone:
      std::fputs("pellmoor: no runtime folder for the single-instance lock; running without it\n", stderr);
      break;
    case pm::host::SingleInstance::Outcome::Primary:
      break;
  }

  pm::host::HostShell shell(pm::appClock(), QSystemTrayIcon::isSystemTrayAvailable());
  QMainWindow& window = shell.window();
  shell.followHandOvers(instance);
  // Queued: the menu that asked closes before the app starts to end.
  QObject::connect(&shell.menuBar(), &pm::host::MenuBarHandler::quitRequested, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  pm::AppLinks::instance().receiveArguments(arguments.mid(1));

  pm::HostContext context{&window, arguments};
  try {
    pm::appMain(context);
  } catch (...) {
    std::fprintf(stderr, "pellmoor: start-up failed: %s\n",
                 qUtf8Printable(pm::describeException(std::current_exception())));
    return 1;
  }
  // The benchmark's frame is the first one with the App's interface, not its starting page.
  pm::host::exitAfterFirstFrameIfAsked(window, [&window] {
    return window.centralWidget() && window.centralWidget()->objectName() != QStringLiteral("startingPage");
  });
  window.show();
  return QApplication::exec();
}
