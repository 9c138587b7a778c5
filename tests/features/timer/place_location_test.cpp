// Saved places and the place-aware location service, against an in-memory session store and a
// scripted position source.
#include "core/services/geolocation.h"
#include "core/services/location_service.h"
#include "core/store/settings_keys.h"
#include "core/utils/geo_utils.h"
#include "features/timer/application/place_location_service.h"
#include "features/timer/data/saved_location_repository.h"
#include "support/place_fakes.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace pm::test {
namespace {

using namespace std::chrono_literals;

// Metres per degree of latitude on the sphere distanceMeters uses.

class PlacesTest : public ::testing::Test {
 protected:
  PlacesTest() {
    store.init(dir.path());
    store.registerAdapter<SavedLocation>();
    store::setAppStore(&store);
    runSync(SavedLocationRepository::init(store));
    settings = store::settingsBox(store);
    places = SavedLocationRepository::fromStore(nullptr, store);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        savedLocationRepositoryProvider.overrideWithValue(places),
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        geolocationProvider.overrideWithValue(std::static_pointer_cast<Geolocation>(geo)),
    });
    service = container->read(placeLocationServiceProvider);
  }
  ~PlacesTest() override {
    service.reset();
    container.reset();
    store.closeAll();
    store::setAppStore(nullptr);
  }

  void switchOn() { settings->put(settings_keys::saveSessionLocations, store::Value::boolean(true)); }
  SavedLocation place(const QString& id, const QString& name, double lat, double radius = 150) {
    SavedLocation p;
    p.id = id;
    p.name = name;
    p.lat = lat;
    p.lon = kLon;
    p.radiusMeters = radius;
    runSync(places->save(p));
    return p;
  }
  std::optional<PendingLocationName> pending() { return container->read(pendingLocationNameProvider); }

  VirtualTime time;
  LogCapture logs;
  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<store::Box<store::Value>> settings;
  std::shared_ptr<SavedLocationRepository> places;
  std::shared_ptr<MemorySessions> sessions = std::make_shared<MemorySessions>();
  std::shared_ptr<FakeGeolocation> geo = std::make_shared<FakeGeolocation>();
  std::unique_ptr<ProviderContainer> container;
  std::shared_ptr<PlaceLocationService> service;
};

TEST_F(PlacesTest, CaptureOffNeverAsksForAPosition) {
  EXPECT_FALSE(service->enabled());
  EXPECT_EQ(runSync(service->captureCoords()), std::nullopt);
  runSync(service->captureForSession(QStringLiteral("s1")));
  EXPECT_TRUE(geo->calls.isEmpty());
  EXPECT_TRUE(sessions->calls.isEmpty());
}

TEST_F(PlacesTest, CaptureTakesTheNearerOfTwoOverlappingPlaces) {
  switchOn();
  place(QStringLiteral("far"), QStringLiteral("Library"), northOf(100), 300);
  place(QStringLiteral("near"), QStringLiteral("Cafe"), northOf(-40), 150);
  const auto position = runSync(service->captureCoords());
  ASSERT_TRUE(position);
  EXPECT_EQ(*position, (CapturedPosition{kLat, QStringLiteral("near"), kLon}));
  EXPECT_EQ(geo->calls, QStringList{QStringLiteral("position 8000")});  // no permission request here
}

TEST_F(PlacesTest, APlaceCoversUpToItsOwnRadius) {
  place(QStringLiteral("p160"), QStringLiteral("A"), northOf(160), 150);
  EXPECT_FALSE(places->nearest(kLat, kLon));
  // Exactly on the edge counts.
  const double edge = distanceMeters(northOf(120), kLon, kLat, kLon);
  place(QStringLiteral("edge"), QStringLiteral("B"), northOf(120), edge);
  ASSERT_TRUE(places->nearest(kLat, kLon));
  EXPECT_EQ(places->nearest(kLat, kLon)->id, QStringLiteral("edge"));
  // On an equal distance the first in the box stays.
  place(QStringLiteral("aaa"), QStringLiteral("C"), northOf(120), edge);
  EXPECT_EQ(places->nearest(kLat, kLon)->id, QStringLiteral("aaa"));
}

TEST_F(PlacesTest, FiveUntaggedSessionsNearbyProposeTheSpot) {
  switchOn();
  for (int i = 0; i < 4; ++i) sessions->add(QStringLiteral("u%1").arg(i), northOf(20 * i), kLon);
  sessions->add(QStringLiteral("tagged"), northOf(10), kLon, QStringLiteral("elsewhere"));
  sessions->add(QStringLiteral("far"), northOf(400), kLon);
  sessions->add(QStringLiteral("zero"), 0.0, 0.0);
  ASSERT_TRUE(runSync(service->captureCoords()));
  EXPECT_EQ(pending(), std::nullopt);

  sessions->add(QStringLiteral("u4"), northOf(150), kLon);
  const auto position = runSync(service->captureCoords());
  ASSERT_TRUE(position);
  EXPECT_TRUE(position->locationId.isEmpty());
  EXPECT_EQ(pending(), (PendingLocationName{5, kLat, kLon}));

  // A fix inside a place checks no cluster; the earlier proposal stays.
  place(QStringLiteral("p"), QStringLiteral("Home"), northOf(500));
  geo->fix = GeoFix{northOf(500), kLon};
  runSync(service->captureCoords());
  EXPECT_EQ(pending(), (PendingLocationName{5, kLat, kLon}));
}

TEST_F(PlacesTest, NamingASpotTagsOnlyUntaggedSessionsInRange) {
  container->notifier(pendingLocationNameProvider).setState(PendingLocationName{5, kLat, kLon});
  sessions->add(QStringLiteral("a"), northOf(50), kLon);
  sessions->add(QStringLiteral("b"), northOf(10), kLon, QStringLiteral("other"));
  sessions->add(QStringLiteral("c"), northOf(200), kLon);
  sessions->add(QStringLiteral("d"), std::nullopt, std::nullopt);
  sessions->add(QStringLiteral("e"), northOf(-149), kLon);

  runSync(service->nameCluster(QStringLiteral("Library"), kLat, kLon));
  const auto all = places->getAll();
  ASSERT_EQ(all.size(), 1u);
  const SavedLocation& made = all[0];
  EXPECT_EQ(made.name, QStringLiteral("Library"));
  EXPECT_EQ(made.id.size(), 15);
  EXPECT_EQ(made.radiusMeters, 150);
  EXPECT_TRUE(made.showInStats && made.showInPlanning);
  EXPECT_EQ(sessions->get(QStringLiteral("a")).locationId, made.id);
  EXPECT_EQ(sessions->get(QStringLiteral("e")).locationId, made.id);
  EXPECT_EQ(sessions->get(QStringLiteral("b")).locationId, QStringLiteral("other"));
  EXPECT_TRUE(sessions->get(QStringLiteral("c")).locationId.isEmpty());
  EXPECT_TRUE(sessions->get(QStringLiteral("d")).locationId.isEmpty());
  EXPECT_EQ(sessions->calls, (QStringList{QStringLiteral("save a"), QStringLiteral("push a"), QStringLiteral("save e"),
                                          QStringLiteral("push e")}));
  EXPECT_EQ(pending(), std::nullopt);
}

TEST_F(PlacesTest, DeletingAPlaceKeepsTheCoordinatesOfItsSessions) {
  place(QStringLiteral("p1"), QStringLiteral("Library"), kLat);
  sessions->add(QStringLiteral("a"), northOf(5), kLon, QStringLiteral("p1"));
  sessions->add(QStringLiteral("b"), northOf(5), kLon, QStringLiteral("p2"));
  runSync(service->deleteLocation(QStringLiteral("p1")));
  EXPECT_TRUE(places->getAll().empty());
  const Session& a = sessions->get(QStringLiteral("a"));
  EXPECT_TRUE(a.locationId.isEmpty());
  EXPECT_EQ(a.lat, northOf(5));
  EXPECT_EQ(a.lon, kLon);
  EXPECT_EQ(sessions->get(QStringLiteral("b")).locationId, QStringLiteral("p2"));
  EXPECT_EQ(sessions->calls, (QStringList{QStringLiteral("save a"), QStringLiteral("push a")}));
}

TEST_F(PlacesTest, ShrinkingARadiusRemovesNoTag) {
  SavedLocation p = place(QStringLiteral("p1"), QStringLiteral("Campus"), kLat, 1000);
  sessions->add(QStringLiteral("a"), northOf(600), kLon);
  runSync(service->retagSessions(p));
  EXPECT_EQ(sessions->get(QStringLiteral("a")).locationId, QStringLiteral("p1"));
  p.radiusMeters = 50;
  runSync(places->save(p));
  runSync(service->retagSessions(p));
  EXPECT_EQ(sessions->get(QStringLiteral("a")).locationId, QStringLiteral("p1"));
}

TEST_F(PlacesTest, TaggingASessionWithACapturedPosition) {
  sessions->add(QStringLiteral("s1"), std::nullopt, std::nullopt);
  runSync(service->applyCapturedToSession(QStringLiteral("s1"), CapturedPosition{kLat, QStringLiteral("p"), kLon}));
  EXPECT_EQ(sessions->get(QStringLiteral("s1")).locationId, QStringLiteral("p"));
  EXPECT_EQ(sessions->calls, (QStringList{QStringLiteral("save s1"), QStringLiteral("push s1")}));

  // A fresh capture when the timer kept none.
  switchOn();
  sessions->add(QStringLiteral("s2"), std::nullopt, std::nullopt);
  geo->fix = GeoFix{northOf(30), kLon};
  runSync(service->captureForSession(QStringLiteral("s2")));
  EXPECT_EQ(sessions->get(QStringLiteral("s2")).lat, northOf(30));
}

TEST_F(PlacesTest, ACoordinatePairOutOfRangeIsNeverStored) {
  switchOn();
  sessions->add(QStringLiteral("s1"), std::nullopt, std::nullopt);
  const GeoFix bad[] = {{0, 0}, {qQNaN(), 4}, {91, 4}, {50, -180.5}, {qInf(), 0}};
  for (const GeoFix& fix : bad) {
    geo->fix = fix;
    EXPECT_EQ(runSync(service->captureCoords()), std::nullopt) << fix.lat << "," << fix.lon;
    runSync(service->applyCapturedToSession(QStringLiteral("s1"), CapturedPosition{fix.lat, {}, fix.lon}));
    EXPECT_THROW(runSync(service->nameCluster(QStringLiteral("X"), fix.lat, fix.lon)), Error);
  }
  EXPECT_TRUE(sessions->calls.isEmpty());
  EXPECT_TRUE(places->getAll().empty());
  EXPECT_TRUE(logs.contains("[location] capture failed: "));
  EXPECT_TRUE(isUsableFix(-90, 180));
}

TEST_F(PlacesTest, ATimeOutGivesNoPositionAndLogs) {
  switchOn();
  geo->fix.reset();
  std::optional<std::optional<CapturedPosition>> position;
  auto capture = [](std::shared_ptr<PlaceLocationService> s, std::optional<std::optional<CapturedPosition>>* out)
      -> Task<> { *out = co_await s->captureCoords(); };
  startDetached(capture(service, &position));
  time.advance(Millis(7999));
  EXPECT_FALSE(position);
  time.advance(Millis(1));
  ASSERT_TRUE(position);
  EXPECT_EQ(*position, std::nullopt);
  EXPECT_TRUE(logs.contains("[location] capture failed: No position within the time limit"));

  // Adding a place here passes the platform's error on, after a 10-second limit.
  QString failure;
  auto add = [](std::shared_ptr<PlaceLocationService> s, QString* out) -> Task<> {
    try {
      co_await s->addLocationHere(QStringLiteral("Library"));
      *out = QStringLiteral("none");
    } catch (const Error& e) {
      *out = e.message();
    }
  };
  startDetached(add(service, &failure));
  time.advance(Millis(10000));
  EXPECT_EQ(failure, QStringLiteral("No position within the time limit"));
  EXPECT_TRUE(geo->calls.contains(QStringLiteral("position 10000")));
  EXPECT_TRUE(places->getAll().empty());
}

TEST_F(PlacesTest, ADenialKeepsCaptureOff) {
  geo->permission = LocationPermission::denied;
  geo->afterRequest = LocationPermission::deniedForever;
  EXPECT_FALSE(runSync(service->setEnabled(true)));
  EXPECT_EQ(geo->calls, (QStringList{QStringLiteral("check"), QStringLiteral("request")}));
  EXPECT_FALSE(service->enabled());
  EXPECT_FALSE(container->read(locationCaptureEnabledProvider));
  EXPECT_EQ(store::settingsBool(*settings, settings_keys::saveSessionLocations, true), false);

  geo->calls.clear();
  try {
    runSync(service->addLocationHere(QStringLiteral("Library")));
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Location permission denied"));
  }
  EXPECT_EQ(geo->calls, (QStringList{QStringLiteral("check"), QStringLiteral("request")}));

  // A check that fails counts as off and is logged.
  geo->failCheck = true;
  EXPECT_FALSE(runSync(service->setEnabled(true)));
  EXPECT_TRUE(logs.contains("[location] permission check failed: no answer"));
}

TEST_F(PlacesTest, SwitchingOnIsSingleFlight) {
  geo->checkDelay = Millis(500);
  std::optional<bool> first, second;
  auto a = [](std::shared_ptr<PlaceLocationService> s, std::optional<bool>* out) -> Task<> {
    *out = co_await s->setEnabled(true);
  };
  startDetached(a(service, &first));
  startDetached(a(service, &second));
  time.advance(Millis(600));
  EXPECT_EQ(first, true);
  EXPECT_EQ(second, true);
  EXPECT_EQ(geo->calls, QStringList{QStringLiteral("check")});
  EXPECT_TRUE(container->read(locationCaptureEnabledProvider));
  EXPECT_TRUE(service->enabled());

  EXPECT_FALSE(runSync(service->setEnabled(false)));
  EXPECT_FALSE(container->read(locationCaptureEnabledProvider));
  EXPECT_EQ(geo->calls.size(), 1);  // switching off asks nothing
}

TEST_F(PlacesTest, TheSwitchStartsFromTheStoredValue) {
  switchOn();
  ProviderContainer fresh;
  EXPECT_TRUE(fresh.read(locationCaptureEnabledProvider));
}

TEST_F(PlacesTest, PlacesAreListedByNameCaseSensitive) {
  place(QStringLiteral("1"), QStringLiteral("library"), kLat);
  place(QStringLiteral("2"), QStringLiteral("Zoo"), kLat);
  place(QStringLiteral("3"), QStringLiteral("Aula"), kLat);
  QStringList names;
  for (const SavedLocation& p : places->getAll()) names << p.name;
  EXPECT_EQ(names, (QStringList{QStringLiteral("Aula"), QStringLiteral("Zoo"), QStringLiteral("library")}));
  EXPECT_EQ(places->getById(QStringLiteral("2"))->name, QStringLiteral("Zoo"));
  EXPECT_FALSE(places->getById(QStringLiteral("9")));
}

TEST(DistanceText, RoundsToMetresOrKilometres) {
  const std::pair<double, const char*> cases[] = {
      {0, "0 m away"},           {999.4, "999 m away"},    {999.6, "1000 m away"}, {1000, "1.0 km away"},
      {1500, "1.5 km away"},     {9999, "10.0 km away"},   {10000, "10 km away"},  {12300, "12 km away"},
  };
  for (const auto& [metres, text] : cases) EXPECT_EQ(distanceText(metres), QString::fromUtf8(text)) << metres;
}

}  // namespace
}  // namespace pm::test
