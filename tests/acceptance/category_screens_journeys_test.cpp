// The sleep, sport and screen-time screens walked as their users do: from home, each dot's screen; a
// night and an activity logged and found on the server; the usage chart drilled into over a week of
// the tracker's files.
#include "acceptance_fixture.h"

#include "features/home/presentation/progress_dot.h"
#include "features/screen_time/presentation/usage_charts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTest>

namespace pm::test {
namespace {

class CategoryScreensJourneys : public Journey {
 protected:
  QWidget* dotOf(TrackingCategory category) const {
    for (QWidget* w : visibleAll(QStringLiteral("CategoryDot")))
      if (auto* dot = qobject_cast<CategoryDot*>(w); dot && dot->dot()->options().category == category)
        return w;
    return nullptr;
  }
  void follow(TrackingCategory category, const QString& page) {
    ASSERT_TRUE(until([&] { return dotOf(category) != nullptr; })) << "no dot";
    click(dotOf(category));
    ASSERT_TRUE(until([&] { return shows(page); })) << "the dot did not lead to " << page.toStdString();
    ASSERT_TRUE(until([&] { return !shows(QStringLiteral("leavingPage")); }));
    settle();
  }
  void shot(const QString& name) {
    pass(Millis(1000));  // the charts' grow-in and the page's layout end before the picture
    settle();
    QDir().mkpath(QStringLiteral(ACCEPTANCE_SHOTS_DIR));
    EXPECT_TRUE(
        window().grab().save(QStringLiteral(ACCEPTANCE_SHOTS_DIR "/") + name + QStringLiteral(".png")));
  }
};

TEST_F(CategoryScreensJourneys, LogsANightAndAnActivityFromTheirDots) {
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));

  // Sleep is on from the start: log a night with the sheet's own times.
  follow(TrackingCategory::sleep, QStringLiteral("sleepCategoryDetail"));
  clickOn(QStringLiteral("logSleep"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("logSleepSheet")); }));
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("8h of sleep")));
  clickOn(QStringLiteral("saveSleep"));
  ASSERT_TRUE(until([&] { return !shows(QStringLiteral("logSleepSheet")); })) << "the sheet stayed open";
  ASSERT_TRUE(until([&] { return recordsOf("sleep_records", ann).size() == 1; })) << "no night on the server";
  EXPECT_EQ(recordsOf("sleep_records", ann).front().value("date", ""), "2026-03-10");
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("lastNightText")); }));
  shot(QStringLiteral("SleepScreenAfterALoggedNight"));

  // Sport starts off; the log button of the empty screen is behind the enable card, so turn it on.
  follow(TrackingCategory::sport, QStringLiteral("sportCategoryDetail"));
  clickOn(QStringLiteral("enableButton"));
  if (until([&] { return shows(QStringLiteral("enableAnyway")); }, 5000))
    clickOn(QStringLiteral("enableAnyway"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("CategorySetupScreen")); })) << "no set-up";
  clickOn(QStringLiteral("setupFinish"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("logActivity")); })) << "sport did not turn on";
  clickOn(QStringLiteral("logActivity"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("logSportSheet")); }));
  for (QWidget* chip : visibleAll(QStringLiteral("sportChip")))
    if (auto* b = qobject_cast<QAbstractButton*>(chip); b && b->text() == QLatin1String("Cycling")) click(b);
  clickOn(QStringLiteral("saveSport"));
  ASSERT_TRUE(until([&] {
    return !shows(QStringLiteral("logSportSheet")) && shows(QStringLiteral("sessionList"));
  })) << "the activity is not listed";
  ASSERT_TRUE(until([&] {
    for (const auto& r : recordsOf("sessions", ann))
      if (r.value("sport_type", "") == "Cycling" && r.value("duration", 0) == 30 * 60) return true;
    return false;
  })) << "the activity did not reach the server";
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("This week")));
  shot(QStringLiteral("SportScreenAfterALoggedActivity"));
  screenshot();
}

TEST_F(CategoryScreensJourneys, DrillsIntoTheUsageChartAndCountsACategory) {
  writeTrackerWeek();
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));

  // Screen time starts off: its set-up turns it on.
  follow(TrackingCategory::screenTime, QStringLiteral("screenTimeCategoryDetail"));
  clickOn(QStringLiteral("enableButton"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("CategorySetupScreen")); })) << "no set-up";
  clickOn(QStringLiteral("setupFinish"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("usageChart")); })) << "no usage over a week of files";
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Last 7 days")));
  shot(QStringLiteral("ScreenTimeScreenOverAWeek"));

  // Weeks, then this week's days, then Monday's hours, and back one step.
  clickOn(QStringLiteral("periodWeek"));
  ASSERT_TRUE(until([&] {
    auto* chart = qobject_cast<UsageColumnChart*>(visible(QStringLiteral("usageChart")));
    return chart && chart->columns().size() == 12;
  })) << "no twelve weeks";
  auto* chart = qobject_cast<UsageColumnChart*>(visible(QStringLiteral("usageChart")));
  click(chart, chart->layout().last().cell.center());
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("usageBack")); })) << "the week bar did not drill in";
  ASSERT_TRUE(until([&] {
    auto* days = qobject_cast<UsageColumnChart*>(visible(QStringLiteral("usageChart")));
    return days && days->columns().size() == 7;
  }));
  auto* weekDays = qobject_cast<UsageColumnChart*>(visible(QStringLiteral("usageChart")));
  click(weekDays, weekDays->layout().first().cell.center());
  ASSERT_TRUE(until([&] {
    auto* hours = qobject_cast<UsageColumnChart*>(visible(QStringLiteral("usageChart")));
    return hours && hours->columns().size() >= 23;
  })) << "the day bar did not show its hours";
  shot(QStringLiteral("ScreenTimeHoursOfADay"));
  clickOn(QStringLiteral("usageBack"));
  ASSERT_TRUE(until([&] {
    auto* days = qobject_cast<UsageColumnChart*>(visible(QStringLiteral("usageChart")));
    return days && days->columns().size() == 7;
  }));

  // Count the uncategorised usage as screen time: the settings on the server follow.
  clickOn(QStringLiteral("countsScreenTime"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("selectionSheet")); }));
  QCheckBox* uncategorised = nullptr;
  ASSERT_TRUE(until([&] {
    for (QWidget* w : visibleAll(QStringLiteral("categoryCheck")))
      if (auto* box = qobject_cast<QCheckBox*>(w);
          box && box->accessibleName() == QLatin1String("cat:__uncat__"))
        uncategorised = box;
    return uncategorised != nullptr;
  })) << "no uncategorised row";
  const bool was = uncategorised->isChecked();
  click(uncategorised);
  ASSERT_TRUE(until([&] {
    const auto records = recordsOf("user_settings", ann);
    if (records.size() != 1) return false;
    bool has = false;
    for (const auto& k : records.front().value("screen_time_counted_keys", devserver::Json::array()))
      has = has || k == "cat:__uncat__";
    return has != was;
  })) << "the selection did not reach the server";
  shot(QStringLiteral("ScreenTimeSelectionSheet"));
  screenshot();
}

}  // namespace
}  // namespace pm::test
