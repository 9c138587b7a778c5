#include "app/app.h"

#include "app/app_routes.h"
#include "app/app_screens.h"
#include "app/larchwell_app_state.h"
#include "core/services/pb_client.h"
#include "core/router/app_router.h"
#include "core/router/navigator.h"
#include "core/theme/app_theme.h"
#include "platform/app_lifecycle.h"
#include "platform/system_sleep_watcher.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace pm {

namespace {

// The platform's own brightness, read once before the app's palette replaces the platform's.
Brightness platformBrightness() {
  static const Brightness brightness = QGuiApplication::palette().color(QPalette::Window).lightness() < 128
                                           ? Brightness::dark
                                           : Brightness::light;
  return brightness;
}

}  // namespace

Brightness brightnessFor(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return Brightness::light;
    case ThemeMode::dark:
      return Brightness::dark;
    case ThemeMode::system:
      break;
  }
  return platformBrightness();
}

LarchwellApp::LarchwellApp(QWidget* parent, ProviderContainer* container) : ConsumerWidget(parent, container) {
  setObjectName(QStringLiteral("LarchwellApp"));
  platformBrightness();
  setWindowTitle(QStringLiteral("Pellmoor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  _state = std::make_shared<LarchwellAppState>(container ? *container : rootContainer());
  _state->initState();
}

LarchwellApp::~LarchwellApp() { _state->dispose(); }

void LarchwellApp::build(WidgetRef& ref) {
  std::shared_ptr<AppRouter> router = ref.watch(appRouterProvider);
  const ThemeMode mode = ref.watch(themeModeProvider);
  if (!_themed || mode != _themeMode) {
    applyThemeMode(mode, _themed);
    _themeMode = mode;
    _themed = true;
  }
  if (router == _router) return;
  _router = std::move(router);
  // The previous router takes its navigator with it.
  if (_navigator) layout()->removeWidget(_navigator);
  _navigator = _router->rootNavigator();
  layout()->addWidget(_navigator);
  _navigator->show();
}

void LarchwellApp::applyThemeMode(ThemeMode mode, bool animate) {
  // The old look fades out over the new one.
  if (animate && isVisible()) {
    auto* picture = new QLabel(this);
    picture->setPixmap(grab());
    picture->setGeometry(rect());
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(picture);
    picture->setGraphicsEffect(effect);
    picture->show();
    picture->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", picture);
    fade->setDuration(kThemeChangeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, picture, &QObject::deleteLater);
    fade->start();
  }
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyTheme(*app, brightnessFor(mode));
}

namespace {
struct RunningApp {
  QPointer<QMainWindow> window;
  ProviderContainer* container = nullptr;
};
RunningApp& runningApp() {
  static RunningApp running;
  return running;
}

// Runs `work` on the event loop once `widget` has painted for the first time.
class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(QWidget* widget, std::function<void()> work) : QObject(widget), _work(std::move(work)) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && _work) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, watched, std::exchange(_work, nullptr));
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> _work;
};
}  // namespace

void runLarchwellApp(QMainWindow& window, std::vector<Override> overrides) {
  closeLarchwellApp();
  auto* container = new ProviderContainer(std::move(overrides));
  setRootContainer(container);
  registerAppScreens();
  auto* app = new LarchwellApp(nullptr, container);
  // A wake from suspend resumes the app; without a system bus or logind nothing is reported. The bus
  // is joined after the first frame, which does not wait for it.
  new AfterFirstPaint(app, [app] {
    auto* sleep = new SystemSleepWatcher(QDBusConnection::systemBus(), app);
    QObject::connect(sleep, &SystemSleepWatcher::woke, &AppLifecycle::instance(),
                     &AppLifecycle::systemResumed);
  });
  window.setWindowTitle(QStringLiteral("Pellmoor"));
  window.setCentralWidget(app);
  app->rebuildNow();
  runningApp() = RunningApp{&window, container};
  static const QMetaObject::Connection quitting =
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { closeLarchwellApp(); });
  Q_UNUSED(quitting);
}

void closeLarchwellApp() {
  RunningApp running = std::exchange(runningApp(), RunningApp{});
  if (!running.container) return;
  // Views go before the values they watch.
  if (running.window) delete running.window->takeCentralWidget();
  // The stream closes with the app and the server drops its subscriptions with it: the views and
  // services ending theirs below have nothing left to tell the server, and no request is left
  // waiting on a client that is about to go.
  if (running.container->exists(pbClientProvider))
    if (auto pb = running.container->read(pbClientProvider)) pb->realtime().disconnectAll();
  setRootContainer(nullptr);
  delete running.container;
}

}  // namespace pm
