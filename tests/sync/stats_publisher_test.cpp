// The statistics publisher against the development server: debounce, skipping unchanged values,
// remembering only what the server accepted, one record per user.
#include "features/home/data/category_settings_repository.h"
#include "support/backend_test.h"
#include "support/test_env.h"
#include "sync/stats_publisher.h"

namespace pm::test {
namespace {

using namespace std::chrono_literals;

Task<CategoryProgress> studyWith(int xp) {
  CategoryProgress p;
  p.level = CategoryLevel::fromXp(xp);
  co_return p;
}

class StatsPublisherTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    user = addUser("ann@example.com", "Ann");
    pb = signIn("ann@example.com");
    store.registerAdapter<CategorySettings>();
    runSync(CategorySettingsRepository::init(store));
    settings = std::make_shared<CategorySettingsRepository>(nullptr, store);
    int* xp = &studyXp;
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        publishedStudyProgressProvider.overrideWith([xp](Ref&) { return studyWith(*xp); }),
        categorySettingsRepositoryProvider.overrideWithValue(settings),
    });
    publisher = StatsSyncService::create(pb, container.get());
  }
  void TearDown() override {
    publisher->dispose();
    publisher.reset();
    container.reset();
    BackendTest::TearDown();
  }
  int writes() {
    return server.requestCount("POST", "/api/collections/user_stats/records") +
           server.requestCount("PATCH", "/api/collections/user_stats/records/*");
  }
  int lookups() { return server.requestCount("GET", "/api/collections/user_stats/records"); }
  void publishNow() {
    container->invalidate(publishedStudyProgressProvider);
    runSync(publisher->publishAll());
  }

  VirtualTime time;
  LogCapture logs;
  std::string user;
  std::shared_ptr<CategorySettingsRepository> settings;
  int studyXp = 120;
  std::unique_ptr<ProviderContainer> container;
  std::shared_ptr<StatsSyncService> publisher;
};

TEST_F(StatsPublisherTest, ABurstOfTriggersPublishesOnceTwoSecondsAfterTheLast) {
  for (int i = 0; i < 10; ++i) {
    publisher->publishSoon();
    time.advance(100ms);
  }
  time.advance(1899ms);
  EXPECT_EQ(writes(), 0);
  time.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return publisher->lastPublished().has_value(); }));
  EXPECT_EQ(writes(), 1);
  const auto records = server.records("user_stats");
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(r["user"], user);
  EXPECT_EQ(r["study_xp"], 120);
  EXPECT_EQ(r["sleep_xp"], 0);  // no level: 0 points
  EXPECT_EQ(r["sport_xp"], 0);
  EXPECT_EQ(r["screen_time_xp"], 0);
  EXPECT_EQ(r["day_cutoff_hour"], 3);
  EXPECT_EQ(r["study_mode"], "normal");
}

TEST_F(StatsPublisherTest, UnchangedValuesSendNothingAndAChangeUpdatesTheCachedRecord) {
  publishNow();
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(lookups(), 1);
  publishNow();
  EXPECT_EQ(writes(), 1);

  runSync(settings->update([](CategorySettings& s) { s.focusModeName = QStringLiteral("blocus"); }));
  publishNow();
  EXPECT_EQ(writes(), 2);
  EXPECT_EQ(lookups(), 1);  // the cached id, no lookup
  EXPECT_EQ(server.records("user_stats")[0]["study_mode"], "blocus");

  // The record was deleted meanwhile: the update's 404 leads to a lookup and a new record.
  server.removeRecord("user_stats", server.records("user_stats")[0]["id"].get<std::string>());
  studyXp = 300;
  publishNow();
  ASSERT_EQ(server.records("user_stats").size(), 1u);
  EXPECT_EQ(server.records("user_stats")[0]["study_xp"], 300);
  EXPECT_FALSE(logs.contains("[statssync]"));
}

TEST_F(StatsPublisherTest, AFailedWriteIsNotRememberedSoTheSameValuesAreSentAgain) {
  devserver::DevServer::Fault fault;
  fault.status = 500;
  server.setFault("POST", "/api/collections/user_stats/records", fault);
  publishNow();
  EXPECT_TRUE(logs.contains("[statssync] publish error: "));
  EXPECT_FALSE(publisher->lastPublished());
  server.clearFaults();
  publishNow();
  EXPECT_EQ(server.records("user_stats").size(), 1u);
  EXPECT_TRUE(publisher->lastPublished());
}

TEST_F(StatsPublisherTest, OverlappingPublishesMakeOneRecord) {
  bool firstDone = false;
  bool secondDone = false;
  auto first = [](std::shared_ptr<StatsSyncService> p, bool* done) -> Task<> {
    co_await p->publishAll();
    *done = true;
  };
  startDetached(first(publisher, &firstDone));
  startDetached(first(publisher, &secondDone));
  ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
  EXPECT_EQ(server.records("user_stats").size(), 1u);
  EXPECT_EQ(writes(), 1);
}

TEST_F(StatsPublisherTest, DisposeCancelsAWaitingPublish) {
  publisher->publishSoon();
  EXPECT_TRUE(publisher->isWaiting());
  publisher->dispose();
  time.advance(3s);
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(lookups(), 0);
}

}  // namespace
}  // namespace pm::test
