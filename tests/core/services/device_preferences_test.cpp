#include "core/services/device_preferences.h"
#include "core/store/settings_keys.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pm;

namespace {
class DevicePreferences : public ::testing::Test {
 protected:
  void SetUp() override {
    store.init(dir.path());
    store::setAppStore(&store);
  }
  void TearDown() override { store::setAppStore(nullptr); }
  void putSetting(const char* key, qint64 v) { store::settingsBox(store)->put(key, store::Value::integer(v)); }

  QTemporaryDir dir;
  store::BoxStore store;
};
}  // namespace

TEST_F(DevicePreferences, ThemeModeReadsStoredIndexAndFallsBackToSystem) {
  const std::vector<std::pair<std::optional<qint64>, ThemeMode>> cases{
      {std::nullopt, ThemeMode::system}, {0, ThemeMode::system}, {1, ThemeMode::light},
      {2, ThemeMode::dark},              {3, ThemeMode::system}, {-1, ThemeMode::system}};
  for (const auto& [stored, expected] : cases) {
    if (stored) {
      putSetting(settings_keys::uiThemeMode, *stored);
    } else {
      store::settingsBox(store)->remove(settings_keys::uiThemeMode);
    }
    ProviderContainer container;
    EXPECT_EQ(container.read(themeModeProvider), expected) << (stored ? *stored : 99);
  }
}

TEST_F(DevicePreferences, SettersStoreTheValueAndNotifyWatchers) {
  ProviderContainer container;
  std::vector<ThemeMode> seen;
  auto sub = container.listen(themeModeProvider, [&](const ThemeMode& next) { seen.push_back(next); });
  container.notifier(themeModeProvider).set(ThemeMode::dark);
  EXPECT_EQ(seen, std::vector<ThemeMode>{ThemeMode::dark});
  EXPECT_EQ(store::settingsInt(*store::settingsBox(store), settings_keys::uiThemeMode), 2);

  EXPECT_EQ(container.read(dismissedUpdateBuildProvider), 0);
  container.notifier(dismissedUpdateBuildProvider).set(42);
  EXPECT_EQ(container.read(dismissedUpdateBuildProvider), 42);
  ProviderContainer fresh;
  EXPECT_EQ(fresh.read(dismissedUpdateBuildProvider), 42);
  EXPECT_EQ(fresh.read(themeModeProvider), ThemeMode::dark);
}
