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

// Optional capture of where a session happened. This base answers no position and tags nothing
// (capture switched off); the place-aware service replaces it. Sessions are named by their id, so this
// interface stays below the features whose records it tags.
class LocationService {
 public:
  virtual ~LocationService() = default;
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
};

extern const Provider<std::shared_ptr<LocationService>> locationServiceProvider;

}  // namespace pm
