#include "app.h"

#include "core/router/app_router.h"
#include "core/router/app_routes.h"
#include "core/router/navigator.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace pm {

LarchwellApp::LarchwellApp(QWidget* parent, ProviderContainer* container) : ConsumerWidget(parent, container) {
  setObjectName(QStringLiteral("LarchwellApp"));
  setWindowTitle(QStringLiteral("Pellmoor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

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
  Q_UNUSED(mode);  // the theme routine applies the light or dark scheme here
}

void registerAppScreens() {}

void runLarchwellApp(QMainWindow& window, std::vector<Override> overrides) {
  auto* container = new ProviderContainer(std::move(overrides));
  setRootContainer(container);
  registerAppScreens();
  auto* app = new LarchwellApp(nullptr, container);
  window.setWindowTitle(QStringLiteral("Pellmoor"));
  window.setCentralWidget(app);
  app->rebuildNow();
  // Views go before the values they watch.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [window = QPointer<QMainWindow>(&window), container] {
    if (window) delete window->takeCentralWidget();
    setRootContainer(nullptr);
    delete container;
  });
}

}  // namespace pm
