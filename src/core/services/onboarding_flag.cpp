#include "core/services/onboarding_flag.h"

#include "core/store/settings_keys.h"

namespace pm {

using store::Value;

bool OnboardingFlag::seen() { return store::settingsBool(*store::settingsBox(), settings_keys::seenOnboarding); }

bool OnboardingFlag::accountIsNew() {
  return store::settingsBool(*store::settingsBox(), settings_keys::accountIsNew);
}

Task<> OnboardingFlag::markSeen() {
  store::settingsBox()->put(settings_keys::seenOnboarding, Value::boolean(true));
  co_return;
}

Task<> OnboardingFlag::markAccountIsNew() {
  store::settingsBox()->put(settings_keys::accountIsNew, Value::boolean(true));
  co_return;
}

Task<> OnboardingFlag::markAccountIsNewConsumed() {
  store::settingsBox()->remove(settings_keys::accountIsNew);
  co_return;
}

Task<> OnboardingFlag::reset() {
  auto box = store::settingsBox();
  box->removeAll({settings_keys::seenOnboarding, settings_keys::seenPlatformOnboarding,
                  settings_keys::seenPlanningOnboarding, settings_keys::seenScreenTimeOnboarding});
  box->put(settings_keys::accountIsNew, Value::boolean(true));
  co_return;
}

}  // namespace pm
