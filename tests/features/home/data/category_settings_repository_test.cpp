#include "core/domain/category_level.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/services/stats_publish.h"
#include "core/store/box_store.h"
#include "core/store/codec.h"
#include "core/store/settings_keys.h"
#include "core/store/store_errors.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pm;
using store::FieldTable;
using store::Value;

namespace {

CategorySettings sample() {
  CategorySettings s;
  s.sportEnabled = true;
  s.studyDailyTargetMinutes = 200;
  s.sportColors = {{QStringLiteral("Running"), 0xFFFF9800u}, {QStringLiteral("Gym"), 0x80123456u}};
  s.workWindows = {QStringLiteral("540-720"), QStringLiteral("780-1020")};
  s.focusCountedKeys = {QStringLiteral("cat:abc")};
  s.dayCutoffHour = 5;
  s.focusModeName = QStringLiteral("blocus");
  s.modeTargets = {{QStringLiteral("blocus:study"), 420}};
  s.notifyTimerOngoing = false;
  return s;
}

FieldTable written(const CategorySettings& s) {
  FieldTable t;
  CategorySettingsAdapter::write(s, t);
  return t;
}

FieldTable without(const FieldTable& in, quint8 field) {
  FieldTable out;
  for (const auto& [n, v] : in.entries())
    if (n != field) out.add(n, v);
  return out;
}

FieldTable replaced(const FieldTable& in, quint8 field, Value value) {
  FieldTable out = without(in, field);
  out.add(field, std::move(value));
  return out;
}

}  // namespace

TEST(CategorySettingsAdapter, WritesAllFieldsInOrderAndReadsThemBack) {
  const FieldTable t = written(sample());
  ASSERT_EQ(t.size(), 24);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(t.entries()[static_cast<std::size_t>(i)].first, i);
  EXPECT_EQ(CategorySettingsAdapter::read(t), sample());
  // ARGB colours above 0x7FFFFFFF survive as unsigned values.
  EXPECT_EQ(CategorySettingsAdapter::read(t).sportColors.value(QStringLiteral("Running")), 0xFFFF9800u);
}

TEST(CategorySettingsAdapter, LaterFieldsFallBackToReadDefaults) {
  FieldTable t = written(sample());
  for (quint8 f = 10; f < 24; ++f) t = without(t, f);
  t.add(18, Value());  // a none value reads as absent
  const CategorySettings s = CategorySettingsAdapter::read(t);
  EXPECT_TRUE(s.sportColors.isEmpty());
  EXPECT_TRUE(s.notifyOnSessionComplete);
  EXPECT_TRUE(s.notifyTimerOngoing);
  EXPECT_TRUE(s.workWindows.isEmpty());
  EXPECT_EQ(s.dayCutoffHour, 3);
  EXPECT_EQ(s.planMiddayHour, 13);
  EXPECT_EQ(s.focusModeName, QStringLiteral("normal"));
  EXPECT_TRUE(s.modeTargets.isEmpty());
  EXPECT_EQ(s.studyDailyTargetMinutes, 200);
}

TEST(CategorySettingsAdapter, MissingEarlyFieldOrWrongKindCannotBeDecoded) {
  const FieldTable t = written(sample());
  for (quint8 f = 0; f < 10; ++f) {
    EXPECT_THROW(CategorySettingsAdapter::read(without(t, f)), store::BoxDecodeError) << int(f);
    EXPECT_THROW(CategorySettingsAdapter::read(replaced(t, f, Value())), store::BoxDecodeError) << int(f);
  }
  EXPECT_THROW(CategorySettingsAdapter::read(replaced(t, 0, Value::integer(1))), store::BoxDecodeError);
  EXPECT_THROW(CategorySettingsAdapter::read(replaced(t, 13, Value::integer(1))), store::BoxDecodeError);
  EXPECT_THROW(CategorySettingsAdapter::read(replaced(t, 23, Value::textList({"a"}))), store::BoxDecodeError);
  EXPECT_THROW(CategorySettingsAdapter::read(replaced(t, 10, Value::map({{Value::text("Gym"), Value::text("red")}}))),
               store::BoxDecodeError);
  // Unknown field numbers are ignored; an integer beyond int is held to its range.
  FieldTable extra = replaced(t, 4, Value::integer(qint64(1) << 40));
  extra.add(77, Value::text("later"));
  EXPECT_EQ(CategorySettingsAdapter::read(extra).studyDailyTargetMinutes, std::numeric_limits<int>::max());
}

class SettingsRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    store.init(dir.path());
    store.registerAdapter<CategorySettings>();
    runSync(CategorySettingsRepository::init(store));
    pb = std::make_shared<PocketBase>(QStringLiteral("http://127.0.0.1:9"));  // signed out: no uploads
    repo = std::make_shared<CategorySettingsRepository>(pb, store);
  }
  // Each save starts an upload in the background that holds the repository; let them finish, or their
  // suspended frames and the repository keep each other for ever.
  void TearDown() override {
    test::waitUntil([this] { return repo.use_count() == 1; });
  }

  QTemporaryDir dir;
  store::BoxStore store;
  std::shared_ptr<PocketBase> pb;
  std::shared_ptr<CategorySettingsRepository> repo;
};

TEST_F(SettingsRepositoryTest, FreshInstallGivesDefaultsWithoutWriting) {
  const CategorySettings s = repo->get();
  EXPECT_EQ(s, CategorySettings{});
  EXPECT_TRUE(s.studyEnabled && s.sleepEnabled && !s.sportEnabled && !s.screenTimeEnabled);
  EXPECT_EQ(store.openedBox<CategorySettings>("category_settings")->length(), 0);
}

TEST_F(SettingsRepositoryTest, UpdateSavesAndSurvivesReopening) {
  const CategorySettings saved = runSync(repo->update([](CategorySettings& s) { s.dayCutoffHour = 4; }));
  EXPECT_EQ(saved.dayCutoffHour, 4);
  EXPECT_EQ(repo->get().dayCutoffHour, 4);
  store.closeBox("category_settings");
  runSync(CategorySettingsRepository::init(store));
  EXPECT_EQ(repo->get().dayCutoffHour, 4);
}

TEST_F(SettingsRepositoryTest, LastSeenLevel) {
  EXPECT_EQ(repo->lastSeenLevel(lastSeenLevelKey), 0);
  repo->recordSeenLevel(lastSeenLevelKey, 7);
  EXPECT_EQ(repo->lastSeenLevel(QStringLiteral("last_level_study")), 7);
}

TEST_F(SettingsRepositoryTest, BodyCarriesTheTwentyFiveKeys) {
  const Json body = CategorySettingsRepository::toBody(sample(), QStringLiteral("user1"));
  EXPECT_EQ(body.size(), 25u);
  EXPECT_EQ(body["user"], "user1");
  EXPECT_EQ(body["focus_mode"], "blocus");
  EXPECT_EQ(body["work_windows"], Json::array({"540-720", "780-1020"}));
  EXPECT_EQ(body["sport_colors"]["Running"], 0xFFFF9800LL);
  EXPECT_EQ(body["mode_targets"]["blocus:study"], 420);
  EXPECT_EQ(body["notify_timer_ongoing"], false);
}

TEST_F(SettingsRepositoryTest, HomeNotifierSettersSaveAndPublish) {
  struct CountingPublisher : StatsPublishTarget {
    int calls = 0;
    void publishSoon() override { ++calls; }
  };
  auto publisher = std::make_shared<CountingPublisher>();
  ProviderContainer container({categorySettingsRepositoryProvider.overrideWithValue(repo),
                               statsPublishTargetProvider.overrideWithValue(publisher)});
  EXPECT_EQ(container.read(homeProvider), CategorySettings{});
  int notifications = 0;
  auto sub = container.listen(homeProvider, [&](const CategorySettings&) { ++notifications; });

  runSync(container.notifier(homeProvider).setModeTarget(FocusMode::blocus, TrackingCategory::study, 420));
  EXPECT_EQ(container.read(homeProvider).modeTargets.value(QStringLiteral("blocus:study")), 420);
  EXPECT_EQ(repo->get().targetForMode(TrackingCategory::study, FocusMode::blocus), 420);
  EXPECT_EQ(repo->get().targetForMode(TrackingCategory::study, FocusMode::normal), 300);

  EXPECT_EQ(publisher->calls, 0);
  runSync(container.notifier(homeProvider).setFocusMode(FocusMode::blocus));
  EXPECT_EQ(publisher->calls, 1);
  EXPECT_EQ(container.read(homeProvider).focusMode(), FocusMode::blocus);
  EXPECT_EQ(container.read(homeProvider).targetFor(TrackingCategory::study), 420);

  runSync(container.notifier(homeProvider).setWorkWindows({{780, 1020}, {480, 720}}));
  EXPECT_EQ(repo->get().workWindows, (QStringList{"780-1020", "480-720"}));
  runSync(container.notifier(homeProvider).setScreenTimeEnabled());
  EXPECT_FALSE(repo->get().screenTimeEnabled);
  EXPECT_GE(notifications, 3);

  // Health mirrors follow the record.
  EXPECT_FALSE(container.read(healthSleepEnabledProvider));
  runSync(repo->update([](CategorySettings& s) { s.healthUseForSleep = true; }));
  container.invalidate(homeProvider);
  EXPECT_TRUE(container.read(healthSleepEnabledProvider));
}
