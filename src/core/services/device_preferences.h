#pragma once

#include "core/di/di.h"

namespace pm {

enum class ThemeMode { system = 0, light = 1, dark = 2 };

// The theme mode of this device, kept under `ui_theme_mode` of the settings box.
class ThemeModeNotifier : public Notifier<ThemeMode> {
 public:
  ThemeMode build(Ref& ref) override;
  // Stores the choice (not awaited) and switches at once.
  void set(ThemeMode mode);
};

inline const NotifierProvider<ThemeModeNotifier> themeModeProvider{{.name = "themeModeProvider"}};

// The build number of the last update banner the user dismissed (0 when none).
class DismissedUpdateBuild : public Notifier<qint64> {
 public:
  qint64 build(Ref& ref) override;
  void set(qint64 build);
};

inline const NotifierProvider<DismissedUpdateBuild> dismissedUpdateBuildProvider{
    {.name = "dismissedUpdateBuildProvider"}};

// Theme mode from its stored integer: 0..2 in order, anything else the system mode.
ThemeMode themeModeFromStored(qint64 stored);

}  // namespace pm
