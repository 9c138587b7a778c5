#include "core/services/location_service.h"

#include "core/store/settings_keys.h"
#include "core/utils/error.h"

#include <cmath>

namespace pm {

bool isUsableFix(double lat, double lon) {
  if (!std::isfinite(lat) || !std::isfinite(lon)) return false;
  if (std::abs(lat) > 90 || std::abs(lon) > 180) return false;
  return !(lat == 0 && lon == 0);
}

Task<> LocationService::addLocationHere(QString name) {
  Q_UNUSED(name);
  throw Error(QStringLiteral("Location permission denied"));
  co_return;
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<LocationService>);
const Provider<std::shared_ptr<LocationService>> locationServiceProvider{
    [](Ref&) { return std::make_shared<LocationService>(); }, {.name = "locationServiceProvider"}};

const StateProvider<bool> locationCaptureEnabledProvider{
    [](Ref&) {
      // No store open (a test, a failed start): off.
      try {
        auto box = store::settingsBox();
        return box && store::settingsBool(*box, settings_keys::saveSessionLocations);
      } catch (...) {
        return false;
      }
    },
    {.name = "locationCaptureEnabledProvider"}};

const StateProvider<std::optional<PendingLocationName>> pendingLocationNameProvider{
    [](Ref&) { return std::optional<PendingLocationName>(); }, {.name = "pendingLocationNameProvider"}};

}  // namespace pm
