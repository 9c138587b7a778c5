#include "features/timer/application/place_location_service.h"

#include "core/services/pb_ids.h"
#include "core/store/settings_keys.h"
#include "core/utils/error.h"
#include "core/utils/geo_utils.h"
#include "core/utils/log.h"

#include <cmath>

namespace pm {

namespace {

bool untaggedWithCoords(const Session& s) { return s.hasCoords() && s.locationId.isEmpty() && isUsableFix(*s.lat, *s.lon); }

}  // namespace

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<PlaceLocationService>);
const Provider<std::shared_ptr<PlaceLocationService>> placeLocationServiceProvider{
    [](Ref& ref) {
      auto service = std::make_shared<PlaceLocationService>(
          ref.container(), ref.watch(savedLocationRepositoryProvider), ref.watch(sessionRepositoryProvider),
          ref.watch(geolocationProvider));
      ref.onDispose([weak = std::weak_ptr<PlaceLocationService>(service)] {
        if (auto s = weak.lock()) s->detach();
      });
      return service;
    },
    {.name = "placeLocationServiceProvider"}};

QString distanceText(double meters) {
  if (meters < 1000) return QString::number(std::llround(meters)) + QStringLiteral(" m away");
  const double km = meters / 1000;
  return QString::number(km, 'f', meters < 10000 ? 1 : 0) + QStringLiteral(" km away");
}

PlaceLocationService::PlaceLocationService(ProviderContainer& container, std::shared_ptr<SavedLocationRepository> places,
                                           std::shared_ptr<SessionRepository> sessions,
                                           std::shared_ptr<Geolocation> geolocation)
    : _container(&container),
      _places(std::move(places)),
      _sessions(std::move(sessions)),
      _geolocation(std::move(geolocation)) {}

bool PlaceLocationService::enabled() const {
  try {
    auto box = store::settingsBox();
    return box && store::settingsBool(*box, settings_keys::saveSessionLocations);
  } catch (...) {
    return false;
  }
}

Task<bool> PlaceLocationService::setEnabled(bool on) {
  auto self = shared_from_this();
  if (!on) co_return co_await _store(false);
  if (auto running = _enabling) {
    struct Wait {
      std::shared_ptr<_Enabling> e;
      bool await_ready() const noexcept { return e->done; }
      void await_suspend(std::coroutine_handle<> h) { e->waiters.push_back(h); }
      void await_resume() const noexcept {}
    };
    // A named awaiter: GCC 12 destroys a temporary awaiter in a co_await operand twice.
    Wait wait{running};
    co_await wait;
    co_return running->result;
  }
  auto enabling = std::make_shared<_Enabling>();
  _enabling = enabling;
  bool result = false;
  try {
    result = co_await _enable();
  } catch (...) {
    enabling->done = true;
    _enabling.reset();
    for (auto h : std::exchange(enabling->waiters, {})) h.resume();
    throw;
  }
  enabling->done = true;
  enabling->result = result;
  _enabling.reset();
  for (auto h : std::exchange(enabling->waiters, {})) h.resume();
  co_return result;
}

Task<bool> PlaceLocationService::_enable() {
  bool on = false;
  try {
    LocationPermission permission = co_await _geolocation->checkPermission();
    if (permission == LocationPermission::denied) permission = co_await _geolocation->requestPermission();
    on = !isLocationRefused(permission);
  } catch (...) {
    logLine(QStringLiteral("[location] permission check failed: ") + describeException(std::current_exception()));
    on = false;
  }
  co_return co_await _store(on);
}

Task<bool> PlaceLocationService::_store(bool on) {
  store::settingsBox()->put(settings_keys::saveSessionLocations, store::Value::boolean(on));
  if (_container) _container->notifier(locationCaptureEnabledProvider).setState(on);
  co_return on;
}

Task<std::optional<CapturedPosition>> PlaceLocationService::captureCoords() {
  if (!enabled()) co_return std::nullopt;
  auto self = shared_from_this();
  std::optional<CapturedPosition> result;
  try {
    const GeoFix fix = co_await _geolocation->currentPosition(kCaptureTimeLimit);
    if (!isUsableFix(fix.lat, fix.lon)) throw Error(QStringLiteral("the position is not a valid fix"));
    const auto place = _places->nearest(fix.lat, fix.lon);
    if (!place) _checkCluster(fix.lat, fix.lon);
    result = CapturedPosition{fix.lat, place ? place->id : QString(), fix.lon};
  } catch (...) {
    logLine(QStringLiteral("[location] capture failed: ") + describeException(std::current_exception()));
  }
  co_return result;
}

void PlaceLocationService::_checkCluster(double lat, double lon) {
  QList<GeoPoint> points;
  int within = 0;
  for (const Session& s : _sessions->getAll()) {
    if (!untaggedWithCoords(s)) continue;
    points.append(GeoPoint{*s.lat, *s.lon});
    if (distanceMeters(*s.lat, *s.lon, lat, lon) <= kClusterMeters) ++within;
  }
  if (!clusterReady(points, lat, lon) || !_container) return;
  _container->notifier(pendingLocationNameProvider).setState(PendingLocationName{within, lat, lon});
}

Task<> PlaceLocationService::captureForSession(QString sessionId) {
  auto self = shared_from_this();
  const auto position = co_await captureCoords();
  if (position) co_await applyCapturedToSession(sessionId, *position);
}

Task<> PlaceLocationService::_saveTagged(Session session) {
  co_await _sessions->saveRecord(session);
  startDetached(_sessions->pushLocationUpdate(session));
}

Task<> PlaceLocationService::applyCapturedToSession(QString sessionId, CapturedPosition position) {
  if (!isUsableFix(position.lat, position.lon)) co_return;
  auto self = shared_from_this();
  for (Session s : _sessions->getAll()) {
    if (s.id != sessionId) continue;
    s.lat = position.lat;
    s.lon = position.lon;
    s.locationId = position.locationId;
    co_await _saveTagged(s);
    co_return;
  }
}

Task<> PlaceLocationService::retagSessions(SavedLocation place) {
  auto self = shared_from_this();
  for (Session s : _sessions->getAll()) {
    if (!untaggedWithCoords(s)) continue;
    if (!(distanceMeters(place.lat, place.lon, *s.lat, *s.lon) <= place.radiusMeters)) continue;
    s.locationId = place.id;
    co_await _saveTagged(s);
  }
}

Task<> PlaceLocationService::nameCluster(QString name, double lat, double lon) {
  if (!isUsableFix(lat, lon)) throw Error(QStringLiteral("A place needs a valid position"));
  auto self = shared_from_this();
  SavedLocation place;
  place.id = pbId();
  place.name = name;
  place.lat = lat;
  place.lon = lon;
  co_await _places->save(place);
  co_await retagSessions(place);
  if (_container) _container->notifier(pendingLocationNameProvider).setState(std::nullopt);
}

Task<> PlaceLocationService::addLocationHere(QString name) {
  auto self = shared_from_this();
  LocationPermission permission = co_await _geolocation->checkPermission();
  if (permission == LocationPermission::denied) permission = co_await _geolocation->requestPermission();
  if (isLocationRefused(permission)) throw Error(QStringLiteral("Location permission denied"));
  const GeoFix fix = co_await _geolocation->currentPosition(kHereTimeLimit);
  co_await nameCluster(name, fix.lat, fix.lon);
}

Task<> PlaceLocationService::deleteLocation(QString placeId) {
  auto self = shared_from_this();
  for (Session s : _sessions->getAll()) {
    if (placeId.isEmpty() || s.locationId != placeId) continue;
    s.locationId.clear();
    co_await _saveTagged(s);
  }
  co_await _places->remove(placeId);
}

}  // namespace pm
