#pragma once

#include "core/async/task.h"
#include "core/di/di.h"

#include <QString>

#include <memory>
#include <optional>

namespace pm {

// The result of a capture: one position fix and the saved place that covers it ("" when none).
struct CapturedPosition {
  double lat = 0;
  QString locationId;
  double lon = 0;
  bool operator==(const CapturedPosition&) const = default;
};

// A spot where enough untagged sessions happened, waiting for a name.
struct PendingLocationName {
  int count = 0;
  double lat = 0;
  double lon = 0;
  bool operator==(const PendingLocationName&) const = default;
};

// Whether a coordinate pair may be stored or sent: finite, latitude within ±90, longitude within ±180,
// and not (0, 0), which stands for "no fix".
bool isUsableFix(double lat, double lon);

// Optional capture of where a session happened. This base is capture switched off: it answers no
// position, tags nothing and creates no place. The place-aware service replaces it. Sessions and places
// are named by their id, so this interface stays below the features whose records it tags.
class LocationService {
 public:
  virtual ~LocationService() = default;
  // Whether capture is on ("save_session_locations").
  virtual bool enabled() const { return false; }
  // Switches capture; completes with the resulting value.
  virtual Task<bool> setEnabled(bool on) {
    Q_UNUSED(on);
    co_return false;
  }
  // None when capture is off or the fix fails.
  virtual Task<std::optional<CapturedPosition>> captureCoords() { co_return std::nullopt; }
  // Captures now and tags the session with that id when a position comes back.
  virtual Task<> captureForSession(QString sessionId) {
    Q_UNUSED(sessionId);
    co_return;
  }
  // Tags the session with that id with a position captured earlier.
  virtual Task<> applyCapturedToSession(QString sessionId, CapturedPosition position) {
    Q_UNUSED(sessionId);
    Q_UNUSED(position);
    co_return;
  }
  // Creates a place at a spot and tags the untagged sessions it covers.
  virtual Task<> nameCluster(QString name, double lat, double lon) {
    Q_UNUSED(name);
    Q_UNUSED(lat);
    Q_UNUSED(lon);
    co_return;
  }
  // Removes a place and its tags (sessions keep their coordinates).
  virtual Task<> deleteLocation(QString placeId) {
    Q_UNUSED(placeId);
    co_return;
  }
  // Creates a place at the current position; fails when there is none.
  virtual Task<> addLocationHere(QString name);
};

extern const Provider<std::shared_ptr<LocationService>> locationServiceProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<LocationService>);

// The capture switch as the locations sheet shows it; starts from "save_session_locations".
extern const StateProvider<bool> locationCaptureEnabledProvider;

// A spot proposed for naming, or none.
extern const StateProvider<std::optional<PendingLocationName>> pendingLocationNameProvider;

}  // namespace pm
