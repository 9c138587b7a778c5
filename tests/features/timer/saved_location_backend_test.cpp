// Saved places go up through the shared upsert and delete.
#include "features/timer/data/saved_location_repository.h"
#include "support/backend_test.h"
#include "support/test_env.h"

namespace pm::test {
namespace {

class SavedLocationBackend : public BackendTest {
 protected:
  VirtualTime time;
  LogCapture logs;
};

TEST_F(SavedLocationBackend, SaveCreatesThenUpdatesAndDeleteRemoves) {
  const std::string user = addUser("ann@example.com", "Ann");
  pb = signIn("ann@example.com");
  store.registerAdapter<SavedLocation>();
  runSync(SavedLocationRepository::init(store));
  auto repo = SavedLocationRepository::fromStore(pb, store);

  SavedLocation place;
  place.id = QStringLiteral("abcdefghijklmno");
  place.name = QStringLiteral("Library");
  place.lat = 50.85;
  place.lon = 4.35;
  runSync(repo->save(place));
  ASSERT_TRUE(waitUntil([&] { return server.records("saved_locations").size() == 1; }));
  auto record = server.records("saved_locations")[0];
  EXPECT_EQ(record["id"], "abcdefghijklmno");
  EXPECT_EQ(record["user"], user);
  EXPECT_EQ(record["name"], "Library");
  EXPECT_EQ(record["lat"], 50.85);
  EXPECT_EQ(record["lon"], 4.35);
  EXPECT_EQ(record["show_in_stats"], true);
  EXPECT_EQ(record["show_in_planning"], true);
  EXPECT_EQ(record["radius_meters"], 150);

  place.radiusMeters = 400;
  runSync(repo->save(place));  // already in the box: an update
  ASSERT_TRUE(waitUntil([&] { return server.records("saved_locations")[0]["radius_meters"] == 400; }));
  EXPECT_EQ(server.requestCount("POST", "/api/collections/saved_locations/records"), 1);

  runSync(repo->remove(place.id));
  EXPECT_FALSE(repo->getById(place.id));
  ASSERT_TRUE(waitUntil([&] { return server.records("saved_locations").empty(); }));
  EXPECT_FALSE(logs.contains("[location]"));
}

}  // namespace
}  // namespace pm::test
