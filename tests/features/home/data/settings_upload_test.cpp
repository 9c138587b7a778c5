// The settings upload against the development server.
#include "core/store/settings_keys.h"
#include "features/home/data/category_settings_repository.h"
#include "support/backend_test.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace pm;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

class SettingsUploadTest : public pm::test::BackendTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    BackendTest::SetUp();
    store.registerAdapter<CategorySettings>();
    runSync(CategorySettingsRepository::init(store));
    pb = std::make_shared<PocketBase>(q(server.baseUrl()));
    repo = std::make_shared<CategorySettingsRepository>(pb, store);
  }
  void TearDown() override {
    repo.reset();
    BackendTest::TearDown();
  }

  QString signIn(const std::string& email) {
    const QString id = q(addUser(email, "Test"));
    runSync(pb->collection(QStringLiteral("users"))
                .authWithPassword(q(email), QString::fromLatin1(pm::test::kTestPassword)));
    return id;
  }

  std::optional<QString> remoteId() {
    return store::settingsText(*store::settingsBox(store), settings_keys::remoteId);
  }

  std::vector<Json> serverRecords() {
    return runSync(pb->collection(QStringLiteral("user_settings")).getFullList());
  }

  std::shared_ptr<CategorySettingsRepository> repo;
};

}  // namespace

TEST_F(SettingsUploadTest, FirstUploadCreatesTheRecordAndKeepsItsId) {
  const QString me = signIn("ann@example.com");
  runSync(repo->update([](CategorySettings& s) { s.focusModeName = QStringLiteral("blocus"); }));
  runSync(repo->_syncToServer());  // the save's own upload may still be queued; this one follows it
  const auto records = serverRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(q(records[0]["user"].get<std::string>()), me);
  EXPECT_EQ(records[0]["focus_mode"], "blocus");
  ASSERT_TRUE(remoteId().has_value());
  EXPECT_EQ(*remoteId(), q(records[0]["id"].get<std::string>()));
}

TEST_F(SettingsUploadTest, AStaleRemoteIdIsForgottenAndTheUsersRecordFound) {
  const QString me = signIn("bob@example.com");
  const Json existing =
      server.putRecord("user_settings", Json{{"user", me.toStdString()}, {"day_cutoff_hour", 3}});
  store::settingsBox(store)->put(QString::fromLatin1(settings_keys::remoteId), store::Value::text("deleted00000001"));
  CategorySettings s;
  s.dayCutoffHour = 5;
  store.openedBox<CategorySettings>("category_settings")->put("settings", s);
  test::LogCapture log;
  runSync(repo->_syncToServer());
  const auto records = serverRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["day_cutoff_hour"], 5);
  EXPECT_EQ(remoteId(), q(existing["id"].get<std::string>()));
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(SettingsUploadTest, SignedOutUploadsNothingAndAFailureIsLogged) {
  runSync(repo->_syncToServer());
  EXPECT_FALSE(remoteId().has_value());
  signIn("cy@example.com");
  server.stop();
  test::LogCapture log;
  runSync(repo->_syncToServer());
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("[settings] syncToServer error: ")));
}

TEST_F(SettingsUploadTest, PullMergesTheUsersRecordOrUploadsTheLocalOne) {
  const QString me = signIn("dee@example.com");
  // A reader standing in for the record builders: takes the cut-off hour when present.
  const auto reader = [](const Json& record, const CategorySettings& existing) {
    CategorySettings s = existing;
    if (record.contains("day_cutoff_hour") && record["day_cutoff_hour"].is_number_integer())
      s.dayCutoffHour = record["day_cutoff_hour"].get<int>();
    return s;
  };
  CategorySettings local;
  local.sportEnabled = true;
  store.openedBox<CategorySettings>("category_settings")->put("settings", local);

  // None on the server: the local record goes up.
  runSync(repo->fetchFromServer(reader));
  runSync(repo->_syncToServer());
  auto records = serverRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["sport_enabled"], true);

  // One on the server: merged into the local record, which keeps its other values.
  server.putRecord("user_settings",
                   Json{{"id", records[0]["id"]}, {"user", me.toStdString()}, {"day_cutoff_hour", 6}});
  runSync(repo->fetchFromServer(reader));
  EXPECT_EQ(repo->get().dayCutoffHour, 6);
  EXPECT_TRUE(repo->get().sportEnabled);
  EXPECT_EQ(remoteId(), q(records[0]["id"].get<std::string>()));
  EXPECT_EQ(serverRecords()[0]["sport_enabled"], nullptr);  // not uploaded again

  // An hour that is not an hour of the day keeps the local value.
  for (const int bad : {24, -1, 1000}) {
    server.putRecord("user_settings",
                     Json{{"id", records[0]["id"]}, {"user", me.toStdString()}, {"day_cutoff_hour", bad}});
    runSync(repo->fetchFromServer(reader));
    EXPECT_EQ(repo->get().dayCutoffHour, 6) << bad;
  }
}

TEST_F(SettingsUploadTest, AnotherAccountOnThisDeviceNeverWritesThePreviousAccountsRecord) {
  signIn("dee@example.com");
  runSync(repo->_syncToServer());
  const QString firstId = *remoteId();

  const QString second = signIn("eve@example.com");
  server.resetCounters();
  runSync(repo->_syncToServer());
  const std::string firstPath = "/api/collections/user_settings/records/" + firstId.toStdString();
  EXPECT_EQ(server.requestCount("PATCH", firstPath), 0);
  const auto mine = serverRecords();  // the signed-in user sees only their own record
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(q(mine[0]["user"].get<std::string>()), second);
  EXPECT_EQ(remoteId(), q(mine[0]["id"].get<std::string>()));
  EXPECT_NE(*remoteId(), firstId);
}
