#include "host_shell.h"

#include "single_instance.h"
#include "tray_icons.h"
#include "window_lifecycle.h"

#include "platform/app_links.h"
#include "platform/method_channel.h"

#include <QSystemTrayIcon>

namespace pm::host {

HostShell::HostShell(Clock& clock, bool withTray) : _usageTracker(clock) {
  _window.setWindowTitle(QStringLiteral("Pellmoor"));
  _window.resize(1100, 760);
  _window.setMinimumSize(400, 600);
  // The App resumes when the window comes back from hidden or minimised.
  new WindowLifecycle(_window);

  if (withTray) {
    _tray = std::make_unique<QSystemTrayIcon>(trayIcon(false));
    QObject::connect(_tray.get(), &QSystemTrayIcon::activated, &_window,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                         bringToFront();
                     });
  }
  _menuBar = std::make_unique<MenuBarHandler>(clock, _tray.get());
  QObject::connect(_menuBar.get(), &MenuBarHandler::openRequested, &_window, [this] { bringToFront(); });
  if (_tray) _tray->show();

  MethodChannel::setHandler(kMenuBarChannel, [this](const QString& method, const QVariant& args) {
    return _menuBar->handle(method, args);
  });
  MethodChannel::setHandler(kUsageTrackerChannel, [this](const QString& method, const QVariant& args) {
    return _usageTracker.handle(method, args);
  });
  // No application picker and no app blocking on this desktop: both calls are answered at once.
  MethodChannel::setHandler(kScreenTimeChannel,
                            [](const QString&, const QVariant&) -> Task<QVariant> { co_return QVariant(); });
}

HostShell::~HostShell() {
  MethodChannel::setHandler(kMenuBarChannel, {});
  MethodChannel::setHandler(kUsageTrackerChannel, {});
  MethodChannel::setHandler(kScreenTimeChannel, {});
}

void HostShell::bringToFront() {
  _window.show();
  _window.setWindowState((_window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  _window.raise();
  _window.activateWindow();
}

void HostShell::followHandOvers(SingleInstance& instance) {
  QObject::connect(&instance, &SingleInstance::argumentsReceived, &_window,
                   [this](const QStringList& handed) {
                     bringToFront();
                     AppLinks::instance().receiveArguments(handed);
                   });
}

}  // namespace pm::host
