#pragma once

#include "core/widgets/provider_watcher.h"

#include <QPointer>
#include <QWidget>

namespace pm {

class AppRouter;

namespace shell {
class SidebarLayout;
class BottomNavLayout;
}  // namespace shell

// The frame of every page under /home: a sidebar from 720 logical pixels of window width (96 wide with
// labels from 1100, else 72), a bottom bar below 720, and no navigation while the timer runs.
class AdaptiveShell : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSidebarMinWidth = 720;
  static constexpr int kWideMinWidth = 1100;

  enum class Form { bottomBar, sidebar, wideSidebar };

  AdaptiveShell(AppRouter& router, QWidget* navigator, QWidget* parent = nullptr,
                ProviderContainer* container = nullptr);

  Form form() const { return _form; }
  bool timerRunning() const { return _running; }
  // The form for a window width.
  static Form formFor(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();

  QPointer<AppRouter> _router;
  QPointer<QWidget> _navigator;
  QWidget* _layout = nullptr;
  ProviderWatcher* _watcher;
  ProviderContainer* _container;  // none: the root container
  Form _form = Form::wideSidebar;
  bool _running = false;
  bool _arranged = false;
};

// The goal of the home action: the start of the shell's branch, "/home", replacing its page stack.
void goShellHome(AppRouter& router);

}  // namespace pm
