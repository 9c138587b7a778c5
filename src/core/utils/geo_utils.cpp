#include "core/utils/geo_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pm {

namespace {
constexpr double earthDiameterMeters = 12'742'000.0;
constexpr double clusterRadiusMeters = 150.0;
constexpr int clusterMinPoints = 5;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
}  // namespace

double distanceMeters(double lat1, double lon1, double lat2, double lon2) {
  const double phi1 = radians(lat1);
  const double phi2 = radians(lat2);
  const double dPhi = radians(lat2 - lat1);
  const double dLambda = radians(lon2 - lon1);
  const double sinPhi = std::sin(dPhi / 2);
  const double sinLambda = std::sin(dLambda / 2);
  const double a = sinPhi * sinPhi + std::cos(phi1) * std::cos(phi2) * sinLambda * sinLambda;
  // Rounding can push a a hair past 1 for antipodal points.
  return earthDiameterMeters * std::asin(std::sqrt(std::clamp(a, 0.0, 1.0)));
}

bool clusterReady(const QList<GeoPoint>& points, double lat, double lon) {
  int near = 0;
  for (const GeoPoint& p : points) {
    if (distanceMeters(p.lat, p.lon, lat, lon) <= clusterRadiusMeters && ++near >= clusterMinPoints) return true;
  }
  return false;
}

bool isRealCoord(std::optional<double> lat, std::optional<double> lon) {
  if (!lat || !lon) return false;
  return !(*lat == 0.0 && *lon == 0.0);
}

}  // namespace pm
