// pellmoor: the desktop host. Creates the window and the tray item, answers the App's two channels,
// keeps one instance per user, and hands the App its start.
#include "first_frame.h"
#include "menu_bar_handler.h"
#include "single_instance.h"
#include "tray_icons.h"
#include "usage_tracker_handler.h"
#include "window_lifecycle.h"

#include "core/utils/error.h"
#include "app/main.h"
#include "platform/app_links.h"
#include "platform/method_channel.h"

#include <QApplication>
#include <QMainWindow>
#include <QSystemTrayIcon>

#include <cstdio>
#include <memory>

namespace {

void bringToFront(QMainWindow& window) {
  window.show();
  window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.raise();
  window.activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Pellmoor"));
  window.resize(1100, 760);
  window.setMinimumSize(400, 600);
  // The App resumes when the window comes back from hidden or minimised.
  new pm::host::WindowLifecycle(window);

  std::unique_ptr<QSystemTrayIcon> tray;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray = std::make_unique<QSystemTrayIcon>(pm::host::trayIcon(false));
    QObject::connect(tray.get(), &QSystemTrayIcon::activated, &window, [&window](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) bringToFront(window);
    });
  }
  pm::host::MenuBarHandler menuBar(pm::appClock(), tray.get());
  QObject::connect(&menuBar, &pm::host::MenuBarHandler::openRequested, &window, [&window] { bringToFront(window); });
  // Queued: the menu that asked closes before the app starts to end.
  QObject::connect(&menuBar, &pm::host::MenuBarHandler::quitRequested, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  if (tray) tray->show();
  pm::host::UsageTrackerHandler usageTracker;
  pm::MethodChannel::setHandler(pm::kMenuBarChannel, [&menuBar](const QString& method, const QVariant& args) {
    return menuBar.handle(method, args);
  });
  pm::MethodChannel::setHandler(pm::kUsageTrackerChannel, [&usageTracker](const QString& method, const QVariant& args) {
    return usageTracker.handle(method, args);
  });

  // No application picker and no app blocking on this desktop: both calls are answered at once.
  pm::MethodChannel::setHandler(pm::kScreenTimeChannel, [](const QString&, const QVariant&) -> pm::Task<QVariant> {
    co_return QVariant();
  });

  QObject::connect(&instance, &pm::host::SingleInstance::argumentsReceived, &window,
                   [&window](const QStringList& handed) {
                     bringToFront(window);
                     pm::AppLinks::instance().receiveArguments(handed);
                   });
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
  const int status = QApplication::exec();

  pm::MethodChannel::setHandler(pm::kMenuBarChannel, {});
  pm::MethodChannel::setHandler(pm::kUsageTrackerChannel, {});
  pm::MethodChannel::setHandler(pm::kScreenTimeChannel, {});
  return status;
}
