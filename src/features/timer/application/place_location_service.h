#pragma once

#include "core/di/di.h"
#include "core/services/geolocation.h"
#include "core/services/location_service.h"
#include "features/timer/data/saved_location_repository.h"
#include "features/timer/data/session_repository.h"
#include "features/timer/domain/saved_location.h"

#include <coroutine>
#include <memory>
#include <vector>

namespace pm {

// The location service that knows saved places and sessions: the capture switch, one low-accuracy fix
// per capture, the covering place, the spot proposed for naming, and the tags of sessions. It keeps
// the container to set the switch and the pending spot that views watch.
class PlaceLocationService : public LocationService, public std::enable_shared_from_this<PlaceLocationService> {
 public:
  static constexpr Millis kCaptureTimeLimit{8000};
  static constexpr Millis kHereTimeLimit{10000};
  static constexpr double kClusterMeters = 150;

  PlaceLocationService(ProviderContainer& container, std::shared_ptr<SavedLocationRepository> places,
                       std::shared_ptr<SessionRepository> sessions, std::shared_ptr<Geolocation> geolocation);

  bool enabled() const override;
  Task<bool> setEnabled(bool on) override;
  Task<std::optional<CapturedPosition>> captureCoords() override;
  Task<> captureForSession(QString sessionId) override;
  Task<> applyCapturedToSession(QString sessionId, CapturedPosition position) override;
  Task<> nameCluster(QString name, double lat, double lon) override;
  Task<> deleteLocation(QString placeId) override;
  Task<> addLocationHere(QString name) override;
  // Tags the untagged sessions that the place covers; other tags stay.
  Task<> retagSessions(SavedLocation place);

  // The container is going away: state changes after this are skipped.
  void detach() { _container = nullptr; }

 private:
  struct _Enabling {
    bool done = false;
    bool result = false;
    std::vector<std::coroutine_handle<>> waiters;
  };
  Task<bool> _enable();
  Task<bool> _store(bool on);
  void _checkCluster(double lat, double lon);
  Task<> _saveTagged(Session session);

  ProviderContainer* _container;
  std::shared_ptr<SavedLocationRepository> _places;
  std::shared_ptr<SessionRepository> _sessions;
  std::shared_ptr<Geolocation> _geolocation;
  std::shared_ptr<_Enabling> _enabling;  // the switch-on in progress
};

// The one place-aware service; the start-up makes locationServiceProvider answer with it.
extern const Provider<std::shared_ptr<PlaceLocationService>> placeLocationServiceProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<PlaceLocationService>);

// "999 m away", "1.5 km away", "12 km away".
QString distanceText(double meters);

}  // namespace pm
