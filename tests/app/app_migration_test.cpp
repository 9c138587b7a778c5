#include "core/store/store_fixture.h"

#include "app/app_migrations.h"
#include "core/async/task.h"
#include "core/store/settings_keys.h"
#include "support/test_env.h"

using namespace pm;
using namespace pm::store;
using namespace pm::test;

namespace {
SleepRecord night(const QString& id, std::optional<double> lat, std::optional<double> lon) {
  SleepRecord r;
  r.id = id;
  r.date = QStringLiteral("2026-03-29");
  r.bedtime = QDateTime(QDate(2026, 3, 28), QTime(23, 0));
  r.wakeTime = QDateTime(QDate(2026, 3, 29), QTime(7, 30));
  r.source = QStringLiteral("manual");
  r.lat = lat;
  r.lon = lon;
  return r;
}
}  // namespace

class MigrationTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    sessions = store->openBox<Session>(QStringLiteral("sessions"));
    sleeps = store->openBox<SleepRecord>(QStringLiteral("sleep_records"));
    settings = settingsBox(*store);
    auto at = [](const QString& id, std::optional<double> lat, std::optional<double> lon) {
      Session s = sampleSession(id);
      s.lat = lat;
      s.lon = lon;
      return s;
    };
    sessions->putAll({{"s1", at("s1", 0.0, 0.0)},
                      {"s2", at("s2", 0.0, std::nullopt)},
                      {"s3", at("s3", 0.0, 4.35)},
                      {"s4", at("s4", -0.0, 0.0)}});
    sleeps->putAll({{"n1", night("n1", 0.0, 0.0)}, {"n2", night("n2", std::nullopt, std::nullopt)}});
  }
  std::shared_ptr<Box<Session>> sessions;
  std::shared_ptr<Box<SleepRecord>> sleeps;
  std::shared_ptr<Box<Value>> settings;
};

TEST_F(MigrationTest, WithoutVersionClearsNullIslandCoordsAndWritesVersion2) {
  LogCapture log;
  runSync(migrateAppStore(*store));
  EXPECT_FALSE(sessions->get("s1")->lat.has_value());
  EXPECT_FALSE(sessions->get("s1")->lon.has_value());
  EXPECT_EQ(sessions->get("s2")->lat, 0.0);  // an absent longitude never matches
  EXPECT_EQ(sessions->get("s3")->lon, 4.35);
  EXPECT_FALSE(sessions->get("s4")->lat.has_value());
  EXPECT_FALSE(sleeps->get("n1")->lat.has_value());
  EXPECT_EQ(sessions->get("s1")->topicId, sampleSession("s1").topicId);  // the rest of the record stays
  EXPECT_EQ(log.lines(), QStringList{"[store] migration v2: cleared (0,0) coords on 3 records"});
  EXPECT_EQ(settings->get(settings_keys::schemaVersion)->asInt(), 2);

  // Saved to disk, and the next start does no clean-up but writes 2 again.
  sessions.reset();
  sleeps.reset();
  settings.reset();
  reopenStore();
  EXPECT_FALSE(store->openBox<Session>(QStringLiteral("sessions"))->get("s1")->lat.has_value());
  log.clear();
  const qsizetype before = bytes("settings.box").size();
  runSync(migrateAppStore(*store));
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_GT(bytes("settings.box").size(), before);
}

TEST_F(MigrationTest, CountIsLoggedWhenNothingMatches) {
  sessions->clear();
  sleeps->clear();
  LogCapture log;
  runSync(migrateAppStore(*store));
  EXPECT_EQ(log.lines(), QStringList{"[store] migration v2: cleared (0,0) coords on 0 records"});
}

TEST_F(MigrationTest, AtAHigherVersionTouchesNothingAndSetsVersionBackTo2) {
  settings->put(settings_keys::schemaVersion, Value::integer(5));
  const QByteArray sessionFile = bytes("sessions.box");
  LogCapture log;
  runSync(migrateAppStore(*store));
  EXPECT_EQ(sessions->get("s1")->lat, 0.0);
  EXPECT_EQ(bytes("sessions.box"), sessionFile);
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_EQ(settings->get(settings_keys::schemaVersion)->asInt(), 2);
}
