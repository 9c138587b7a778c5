#include "store_fixture.h"

#include "core/async/task.h"
#include "core/services/onboarding_flag.h"
#include "core/store/settings_keys.h"
#include "core/store/store_migration.h"
#include "support/test_env.h"

using namespace pm;
using namespace pm::store;
using namespace pm::test;

TEST_F(StoreTest, MigrationRunsTheStepsAboveTheStoredVersionInOrderThenWritesTheCurrentVersion) {
  auto settings = settingsBox(*store);
  QStringList ran;
  const auto step = [&ran](int version) {
    return MigrationStep{version, [&ran, version](BoxStore&) -> Task<> {
                           ran << QString::number(version);
                           co_return;
                         }};
  };
  struct Case {
    std::optional<qint64> stored;
    QStringList expected;
  };
  for (const Case& c : {Case{std::nullopt, {"1", "2"}}, Case{1, {"2"}}, Case{2, {}}, Case{5, {}}}) {
    if (c.stored) {
      settings->put(settings_keys::schemaVersion, Value::integer(*c.stored));
    } else {
      settings->remove(settings_keys::schemaVersion);
    }
    ran.clear();
    runSync(migrateStore(*store, {step(1), step(2)}));
    EXPECT_EQ(ran, c.expected) << (c.stored ? *c.stored : -1);
    EXPECT_EQ(settings->get(settings_keys::schemaVersion)->asInt(), currentSchemaVersion);
  }
}

TEST_F(StoreTest, AFailingMigrationStepLeavesTheVersionForTheNextStart) {
  auto settings = settingsBox(*store);
  const MigrationStep failing{2, [](BoxStore&) -> Task<> {
                                throw std::runtime_error("disk full");
                                co_return;
                              }};
  EXPECT_TRUE(failsWith<std::runtime_error>(failureOf(migrateStore(*store, {failing}))));
  EXPECT_FALSE(settings->containsKey(settings_keys::schemaVersion));
}

TEST_F(StoreTest, OnboardingFlagsLiveInTheSettingsBox) {
  setAppStore(store.get());
  auto settings = settingsBox();
  settings->put(settings_keys::seenPlanningOnboarding, Value::boolean(true));
  EXPECT_FALSE(OnboardingFlag::seen());
  EXPECT_FALSE(OnboardingFlag::accountIsNew());
  runSync(OnboardingFlag::markSeen());
  runSync(OnboardingFlag::markAccountIsNew());
  EXPECT_TRUE(OnboardingFlag::seen());
  EXPECT_TRUE(OnboardingFlag::accountIsNew());
  runSync(OnboardingFlag::markAccountIsNewConsumed());
  EXPECT_FALSE(settings->containsKey(settings_keys::accountIsNew));

  int changes = 0;
  auto sub = settings->listen([&](const BoxEvent&) { ++changes; });
  runSync(OnboardingFlag::reset());
  EXPECT_FALSE(OnboardingFlag::seen());
  EXPECT_FALSE(settings->containsKey(settings_keys::seenPlanningOnboarding));
  EXPECT_TRUE(OnboardingFlag::accountIsNew());
  EXPECT_EQ(changes, 3);  // two deletions, one put
  setAppStore(nullptr);
}
