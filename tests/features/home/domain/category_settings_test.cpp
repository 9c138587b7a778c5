#include "features/home/domain/category_settings.h"

#include <gtest/gtest.h>

using namespace pm;

TEST(CategorySettings, Defaults) {
  const CategorySettings s;
  EXPECT_TRUE(s.studyEnabled);
  EXPECT_TRUE(s.sleepEnabled);
  EXPECT_FALSE(s.sportEnabled);
  EXPECT_FALSE(s.screenTimeEnabled);
  EXPECT_EQ(s.dayCutoffHour, 3);
  EXPECT_EQ(s.planMiddayHour, 13);
  EXPECT_EQ(s.focusModeName, QStringLiteral("normal"));
  EXPECT_EQ(s.focusMode(), FocusMode::normal);
  EXPECT_TRUE(s.notifyOnSessionComplete);
  EXPECT_TRUE(s.notifyTimerOngoing);
}

TEST(CategorySettings, BuiltInTargetsPerMode) {
  using C = TrackingCategory;
  using M = FocusMode;
  struct Row {
    C c;
    int normal, blocus, holidays;
  };
  const Row rows[] = {{C::study, 300, 480, 0}, {C::screenTime, 120, 60, 60}, {C::sleep, 480, 480, 480}, {C::sport, 60, 60, 60}};
  CategorySettings s;
  s.studyDailyTargetMinutes = 999;  // stored targets feed no target
  for (const Row& r : rows) {
    SCOPED_TRACE(qPrintable(TrackingCategoryX::name(r.c)));
    EXPECT_EQ(s.targetForMode(r.c, M::normal), r.normal);
    EXPECT_EQ(s.targetForMode(r.c, M::blocus), r.blocus);
    EXPECT_EQ(s.targetForMode(r.c, M::holidays), r.holidays);
  }
}

TEST(CategorySettings, ModeTargetsOverrideInTheirModeOnly) {
  CategorySettings s;
  EXPECT_EQ(CategorySettings::modeTargetKey(FocusMode::blocus, TrackingCategory::screenTime),
            QStringLiteral("blocus:screenTime"));
  s.modeTargets.insert(CategorySettings::modeTargetKey(FocusMode::blocus, TrackingCategory::study), 420);
  s.focusModeName = QStringLiteral("blocus");
  EXPECT_EQ(s.targetFor(TrackingCategory::study), 420);
  s.focusModeName = QStringLiteral("normal");
  EXPECT_EQ(s.targetFor(TrackingCategory::study), 300);
  s.focusModeName = QStringLiteral("holidays");
  EXPECT_EQ(s.targetFor(TrackingCategory::study), 0);
  s.focusModeName = QStringLiteral("Blocus");  // not an exact name: normal
  EXPECT_EQ(s.focusMode(), FocusMode::normal);
  // A negative stored target counts as 0.
  s.modeTargets.insert(QStringLiteral("normal:sleep"), -30);
  EXPECT_EQ(s.targetFor(TrackingCategory::sleep), 0);
}

TEST(CategorySettings, CloneIsIndependent) {
  CategorySettings s;
  s.workWindows = {QStringLiteral("540-720")};
  s.sportColors.insert(QStringLiteral("Running"), 0xFF00FF00u);
  CategorySettings c = s.clone();
  EXPECT_EQ(c, s);
  c.workWindows.append(QStringLiteral("780-900"));
  c.sportColors.insert(QStringLiteral("Gym"), 0xFF0000FFu);
  c.modeTargets.insert(QStringLiteral("normal:study"), 10);
  EXPECT_EQ(s.workWindows.size(), 1);
  EXPECT_EQ(s.sportColors.size(), 1);
  EXPECT_TRUE(s.modeTargets.isEmpty());
}
