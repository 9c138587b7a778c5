#include "features/screen_time/data/screen_time_repository.h"

#include "core/store/settings_keys.h"

namespace pm {

Task<> ScreenTimeRepository::init() {
  store::settingsBox();
  co_return;
}

}  // namespace pm
