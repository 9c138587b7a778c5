#pragma once

#include <QObject>

class QWidget;

namespace pm::host {

// Tells the App's lifecycle when the main window is hidden or minimised and when it is shown again.
// Focus changes are not reported: they are no return of the app.
class WindowLifecycle : public QObject {
 public:
  // Watches the window for as long as both live.
  explicit WindowLifecycle(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _window;
};

}  // namespace pm::host
