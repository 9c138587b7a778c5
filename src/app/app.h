#pragma once

#include "core/di/di.h"
#include "core/services/device_preferences.h"
#include "core/theme/app_theme.h"
#include "core/widgets/provider_watcher.h"

#include <QPointer>

class QMainWindow;

namespace pm {

class AppRouter;
class LarchwellAppState;
class Navigator;

// The root view: the application frame with the router's pages, the title "Pellmoor", the theme of
// the theme mode (changes fade over 200 ms) and the English (United States) locale.
class LarchwellApp : public ConsumerWidget {
  Q_OBJECT

 public:
  explicit LarchwellApp(QWidget* parent = nullptr, ProviderContainer* container = nullptr);
  ~LarchwellApp() override;

  static constexpr int kThemeChangeMs = 200;

  AppRouter* router() const { return _router.get(); }
  ThemeMode themeMode() const { return _themeMode; }
  LarchwellAppState& state() const { return *_state; }

 protected:
  void build(WidgetRef& ref) override;

 private:
  void applyThemeMode(ThemeMode mode, bool animate);

  std::shared_ptr<LarchwellAppState> _state;
  std::shared_ptr<AppRouter> _router;
  QPointer<Navigator> _navigator;
  ThemeMode _themeMode = ThemeMode::system;
  bool _themed = false;
};

// The brightness a theme mode shows: the platform's for the system mode.
Brightness brightnessFor(ThemeMode mode);

// Starts the interface: the root container with exactly these overrides, and LarchwellApp as the
// window's content. The container lives until the application quits.
void runLarchwellApp(QMainWindow& window, std::vector<Override> overrides);

// Ends the interface that runLarchwellApp started, as quitting does: the window's content goes, then
// the root container. Does nothing when none runs. Tests call it to close the app and start it again.
void closeLarchwellApp();

}  // namespace pm
