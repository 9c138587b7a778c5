#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/di/di.h"

#include <QStringList>

#include <memory>

namespace pm {

// What the platform answers about location access.
enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

// Refused now or for good: capture stays off.
inline bool isLocationRefused(LocationPermission p) {
  return p == LocationPermission::denied || p == LocationPermission::deniedForever;
}

struct GeoFix {
  double lat = 0;
  double lon = 0;
};

// The geolocation platform: permission and one current position. Every request here is low accuracy
// with no distance filter; a refusal or a missed time limit fails the request.
class Geolocation {
 public:
  virtual ~Geolocation() = default;
  virtual Task<LocationPermission> checkPermission() = 0;
  virtual Task<LocationPermission> requestPermission() = 0;
  virtual Task<GeoFix> currentPosition(Millis timeLimit) = 0;
};

// Where the module of Qt Positioning's source is looked for: beside the program, then where the build
// made it.
QStringList geolocationModulePaths();

// Qt Positioning's default source. A desktop without one (the usual case) answers "denied for good",
// as does a source that reports refused access. It lives in a module of its own, loaded from the first of
// `modulePaths` that loads at the first question; without one the answers are those of a desktop without
// a source, and the log says why.
std::shared_ptr<Geolocation> makeQtGeolocation(const QStringList& modulePaths = geolocationModulePaths());

extern const Provider<std::shared_ptr<Geolocation>> geolocationProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<Geolocation>);

}  // namespace pm
