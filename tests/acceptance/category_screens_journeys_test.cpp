// The sleep, sport and screen-time screens walked as their users do: from home, each dot's screen; a
// night and an activity logged and found on the server; the usage chart drilled into over a week of
// the tracker's files.
#include "acceptance_fixture.h"

#include "features/home/presentation/progress_dot.h"

#include <QAbstractButton>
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
    return !shows(QStringLiteral("logSportSheet")) && shows(QStringLiteral("sessionRow"));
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

}  // namespace
}  // namespace pm::test
