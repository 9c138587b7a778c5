#include "core/utils/geo_utils.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pm;

TEST(Geo, DistanceMeters) {
  EXPECT_DOUBLE_EQ(distanceMeters(50.85, 4.35, 50.85, 4.35), 0.0);
  // One degree of latitude on this sphere: 12,742,000 * pi / 360.
  EXPECT_NEAR(distanceMeters(0, 0, 1, 0), 12'742'000.0 * M_PI / 360.0, 1e-6);
  // Brussels to Paris, about 264 km.
  EXPECT_NEAR(distanceMeters(50.8503, 4.3517, 48.8566, 2.3522), 264'000, 2'000);
  // Antipodes: half the circumference, never NaN.
  const double antipodes = distanceMeters(10, 20, -10, -160);
  EXPECT_FALSE(std::isnan(antipodes));
  EXPECT_NEAR(antipodes, 12'742'000.0 * M_PI / 2.0, 1.0);
}

TEST(Geo, ClusterReadyNeedsFiveNearbyPoints) {
  const double lat = 50.85, lon = 4.35;
  const GeoPoint nearby{50.8505, 4.3505};  // about 65 m away
  const GeoPoint far{50.86, 4.35};         // about 1.1 km away
  QList<GeoPoint> points{nearby, nearby, nearby, nearby, far, far};
  EXPECT_FALSE(clusterReady(points, lat, lon));
  points.append(nearby);
  EXPECT_TRUE(clusterReady(points, lat, lon));
  EXPECT_FALSE(clusterReady({}, lat, lon));
}

TEST(Geo, IsRealCoord) {
  EXPECT_FALSE(isRealCoord(0.0, 0.0));
  EXPECT_TRUE(isRealCoord(0.0, 4.3));
  EXPECT_TRUE(isRealCoord(50.8, 0.0));
  EXPECT_FALSE(isRealCoord(std::nullopt, 4.3));
  EXPECT_FALSE(isRealCoord(50.8, std::nullopt));
}
