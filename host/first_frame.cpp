#include "first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace pm::host {

namespace {

// A field of /proc/self/status in kB; 0 when absent.
long long statusKb(const QByteArray& status, const QByteArray& field) {
  for (const QByteArray& line : status.split('\n')) {
    if (line.startsWith(field + ':'))
      return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

class FirstFrameProbe : public QObject {
 public:
  FirstFrameProbe(QWidget& window, std::function<bool()> shown)
      : QObject(&window), _window(&window), _shown(std::move(shown)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || _seen) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != _window || (_shown && !_shown())) return false;
    // Paint events of one frame are sent together; the queued call runs once the frame is done.
    _seen = true;
    QMetaObject::invokeMethod(
        this, [this] { report(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void report() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    QFile status(QStringLiteral("/proc/self/status"));
    const QByteArray text = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
    QString central;
    if (auto* main = qobject_cast<QMainWindow*>(_window.data()); main && main->centralWidget())
      central = main->centralWidget()->objectName();
    std::printf("first-frame %lld %lld %lld %s\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                statusKb(text, "VmRSS"), statusKb(text, "VmHWM"),
                central.isEmpty() ? "-" : qPrintable(central));
    std::fflush(stdout);
    QCoreApplication::quit();
  }

  QPointer<QWidget> _window;
  std::function<bool()> _shown;
  bool _seen = false;
};

}  // namespace

void exitAfterFirstFrameIfAsked(QWidget& window, std::function<bool()> shown) {
  if (qEnvironmentVariableIsEmpty("PELLMOOR_EXIT_AFTER_FIRST_FRAME")) return;
  QCoreApplication::instance()->installEventFilter(new FirstFrameProbe(window, std::move(shown)));
}

}  // namespace pm::host
