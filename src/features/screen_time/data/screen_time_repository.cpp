#include "features/screen_time/data/screen_time_repository.h"

#include "core/store/settings_keys.h"
#include "platform/screen_time_channel.h"

namespace pm {

Task<> ScreenTimeRepository::init() {
  store::settingsBox();
  co_return;
}

std::shared_ptr<store::Box<store::Value>> ScreenTimeRepository::_box() { return store::settingsBox(); }

bool ScreenTimeRepository::hasSelection() const { return store::settingsBool(*_box(), settings_keys::selectionSaved); }

Task<> ScreenTimeRepository::presentAppPicker() {
  co_await ScreenTimeChannel::presentPicker();
  _box()->put(settings_keys::selectionSaved, store::Value::boolean(true));
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<ScreenTimeRepository>);
const Provider<std::shared_ptr<ScreenTimeRepository>> screenTimeRepositoryProvider{
    [](Ref&) { return std::make_shared<ScreenTimeRepository>(); }, {.name = "screenTimeRepositoryProvider"}};

}  // namespace pm
