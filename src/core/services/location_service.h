#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/timer/domain/session.h"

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
// (capture switched off); the place-aware service replaces it.
class LocationService {
 public:
  virtual ~LocationService() = default;
  // None when capture is off or the fix fails.
  virtual Task<std::optional<CapturedPosition>> captureCoords() { co_return std::nullopt; }
  // Captures now and tags the session when a position comes back.
  virtual Task<> captureForSession(Session session) {
    Q_UNUSED(session);
    co_return;
  }
  // Tags the session with a position captured earlier.
  virtual Task<> applyCapturedToSession(Session session, CapturedPosition position) {
    Q_UNUSED(session);
    Q_UNUSED(position);
    co_return;
  }
};

extern const Provider<std::shared_ptr<LocationService>> locationServiceProvider;

}  // namespace pm
