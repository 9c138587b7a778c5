#include "core/services/device_preferences.h"

#include "core/utils/crash_hook.h"
#include "core/store/settings_keys.h"

namespace pm {

namespace {
// The settings box writes are not awaited by these holders: the value is in the box at once,
// and a failed write reaches the crash hook instead of the caller.
void putSetting(const char* key, store::Value value) {
  try {
    store::settingsBox()->put(key, std::move(value));
  } catch (...) {
    reportError(std::current_exception(), QStringLiteral("zone"));
  }
}
}  // namespace

ThemeMode themeModeFromStored(qint64 stored) {
  switch (stored) {
    case 1:
      return ThemeMode::light;
    case 2:
      return ThemeMode::dark;
    default:
      return ThemeMode::system;
  }
}

ThemeMode ThemeModeNotifier::build(Ref&) {
  return themeModeFromStored(store::settingsInt(*store::settingsBox(), settings_keys::uiThemeMode, 0));
}

void ThemeModeNotifier::set(ThemeMode mode) {
  putSetting(settings_keys::uiThemeMode, store::Value::integer(static_cast<int>(mode)));
  setState(mode);
}

qint64 DismissedUpdateBuild::build(Ref&) {
  return store::settingsInt(*store::settingsBox(), settings_keys::dismissedUpdateBuild, 0);
}

void DismissedUpdateBuild::set(qint64 build) {
  putSetting(settings_keys::dismissedUpdateBuild, store::Value::integer(build));
  setState(build);
}

}  // namespace pm
