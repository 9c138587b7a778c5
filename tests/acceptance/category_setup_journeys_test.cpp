// Journeys through the category pages: a dot leads to its category, and a category is turned on
// through its enable card, the note and the set-up.
#include "acceptance_fixture.h"

#include "features/home/presentation/progress_dot.h"

#include <QAbstractButton>
#include <QDir>
#include <QMainWindow>
#include <QTest>

namespace pm::test {
namespace {

class CategoryJourneys : public Journey {
 protected:
  // The shell's dot of a category, once its progress has loaded.
  QWidget* dotOf(TrackingCategory category) const {
    for (QWidget* w : visibleAll(QStringLiteral("CategoryDot")))
      if (auto* dot = qobject_cast<CategoryDot*>(w); dot && dot->dot()->options().category == category)
        return w;
    return nullptr;
  }
  static QString pageOf(TrackingCategory category) {
    switch (category) {
      case TrackingCategory::sleep: return QStringLiteral("sleepCategoryDetail");
      case TrackingCategory::sport: return QStringLiteral("sportCategoryDetail");
      default: return QStringLiteral("screenTimeCategoryDetail");
    }
  }
  void follow(TrackingCategory category) {
    ASSERT_TRUE(until([&] { return dotOf(category) != nullptr; })) << "no dot";
    click(dotOf(category));
    ASSERT_TRUE(until([&] { return shows(pageOf(category)); })) << "the dot did not lead to its category";
    // The page change ends before the user reads the page.
    ASSERT_TRUE(until([&] { return !shows(QStringLiteral("leavingPage")); }));
    settle();
  }
  QWidget* inside(const QString& parent, const QString& child) const {
    QWidget* p = visible(parent);
    return p ? visible(child, p) : nullptr;
  }
};

TEST_F(CategoryJourneys, FollowsTheDotsAndTurnsSleepOnThroughItsSetUp) {
  startApp();
  signInAsNewUser();
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));

  // Sport and screen time start off: their pages offer to start tracking.
  follow(TrackingCategory::sport);
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Start tracking sport")))
      << visibleTexts().join(" | ").toStdString();
  follow(TrackingCategory::screenTime);
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Start tracking screen time")));

  // Sleep starts on: the user stops it first, then turns it on again.
  follow(TrackingCategory::sleep);
  clickOn(QStringLiteral("stopTrackingButton"));
  clickOn(QStringLiteral("stopTrackingConfirm"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("enableCard")); }))
      << "no enable card once sleep is off";
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Track Sleep")));

  clickOn(QStringLiteral("enableButton"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("enableAnyway")); }))
      << "no note before sleep turns on";
  EXPECT_TRUE(
      visibleTexts().contains(QStringLiteral("Sleep data needs to be entered manually on this platform.")));
  clickOn(QStringLiteral("enableAnyway"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("CategorySetupScreen")); })) << "no set-up";
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Set up Sleep")));
  // Bedtime one hour earlier: 22:00 to 07:00.
  ASSERT_TRUE(until([&] { return inside(QStringLiteral("bedtime"), QStringLiteral("minus")) != nullptr; }));
  click(inside(QStringLiteral("bedtime"), QStringLiteral("minus")));
  settle();
  EXPECT_TRUE(visibleTexts().contains(QStringLiteral("22:00")));
  // The set-up as the user sees it, beside the journey's closing picture.
  QDir().mkpath(QStringLiteral(ACCEPTANCE_SHOTS_DIR));
  EXPECT_TRUE(window().grab().save(QStringLiteral(ACCEPTANCE_SHOTS_DIR "/CategorySetUpOfSleep.png")));
  clickOn(QStringLiteral("setupFinish"));
  ASSERT_TRUE(until([&] {
    return !shows(QStringLiteral("CategorySetupScreen")) && shows(QStringLiteral("logSleep"));
  })) << "sleep did not turn on";

  // The server holds the choices.
  ASSERT_TRUE(until([&] {
    const auto records = recordsOf("user_settings", ann);
    return records.size() == 1 && records.front().value("sleep_enabled", false) &&
           records.front().value("sleep_bedtime_hour", 0) == 22;
  })) << "the settings did not reach the server";
  const auto settings = recordsOf("user_settings", ann).front();
  EXPECT_EQ(settings.value("sleep_wake_hour", 0), 7);
  EXPECT_EQ(settings.value("sleep_target", 0), 540);
  screenshot();
}

}  // namespace
}  // namespace pm::test
