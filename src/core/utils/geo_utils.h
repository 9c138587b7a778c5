#pragma once

#include <QList>

#include <optional>

namespace pm {

struct GeoPoint {
  double lat = 0.0;
  double lon = 0.0;
};

// Great-circle distance in metres between two coordinates in degrees (haversine, Earth diameter 12,742 km).
double distanceMeters(double lat1, double lon1, double lat2, double lon2);

// True when at least five of the points lie within 150 metres of (lat, lon).
bool clusterReady(const QList<GeoPoint>& points, double lat, double lon);

// Both present and not both zero.
bool isRealCoord(std::optional<double> lat, std::optional<double> lon);

}  // namespace pm
