// Saved places go up through the shared upsert and delete.
#include "core/services/pocketbase/pocketbase.h"
#include "dev_server.h"
#include "features/timer/data/saved_location_repository.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

TEST(SavedLocationBackend, SaveCreatesThenUpdatesAndDeleteRemoves) {
  VirtualTime time;
  LogCapture logs;
  devserver::DevServer server;
  ASSERT_TRUE(server.start());
  const std::string user = server.createUser("ann@example.com", "secret-pass-1", "Ann")["id"].get<std::string>();
  auto pb = std::make_shared<PocketBase>(QString::fromStdString(server.baseUrl()));
  runSync(pb->collection(QStringLiteral("users")).authWithPassword(QStringLiteral("ann@example.com"),
                                                                   QStringLiteral("secret-pass-1")));
  QTemporaryDir dir;
  store::BoxStore store;
  store.init(dir.path());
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
  store.closeAll();
  server.stop();
}

}  // namespace
}  // namespace pm::test
