// A new account's first run: the onboarding page by page, its choices on the server, then home.
#include "acceptance_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

namespace pm::test {
namespace {

bool anyContains(const QStringList& texts, const QString& part) {
  for (const QString& t : texts)
    if (t.contains(part)) return true;
  return false;
}

class OnboardingJourneys : public Journey {
 protected:
  // The title of the page at rest (one page shown, no slide under way).
  QString restingTitle() const {
    QStringList titles;
    for (const char* page : {"onboardingIntro", "onboardingMode", "onboardingStudyTarget",
                             "onboardingStudyPlan", "onboardingRules", "onboardingCounts", "onboardingFocus",
                             "onboardingLocation", "onboardingTracker"}) {
      if (QWidget* p = visible(QString::fromLatin1(page)))
        if (auto* title = p->findChild<QLabel*>(QStringLiteral("title")); title && title->isVisible())
          titles << title->text();
    }
    return titles.size() == 1 ? titles.first() : QString();
  }
  // Waits for the page with this title at rest.
  void expectPage(const QString& title) {
    ASSERT_TRUE(until([&] { return restingTitle() == title; }))
        << "expected " << title.toStdString() << ", shows " << visibleTexts().join(" | ").toStdString();
  }
  void press(const QString& objectName) {
    ASSERT_TRUE(until([&] { return visibleAll(objectName).size() == 1; })) << objectName.toStdString();
    QPointer<QWidget> button = visible(objectName);
    click(button);
    ASSERT_TRUE(until([&] { return !button || !button->isVisible(); })) << objectName.toStdString();
  }
};

TEST_F(OnboardingJourneys, ANewAccountWalksTheOnboardingPageByPageToHome) {
  startApp();
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("loginScreen")); }));
  clickOn(QStringLiteral("signInButton"));
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("OnboardingScreen")); }, 30000));
  const QString ann = userIdOf(QStringLiteral("ann@example.com"));

  expectPage(QStringLiteral("Track your habits"));
  EXPECT_FALSE(shows(QStringLiteral("onboardingBack")));
  press(QStringLiteral("onboardingGetStarted"));

  expectPage(QStringLiteral("Your current mode"));
  EXPECT_TRUE(shows(QStringLiteral("onboardingBack")));
  clickOn(QStringLiteral("mode-normal"));
  EXPECT_TRUE(visibleTexts().contains(
      QStringLiteral("Everyday balance. Track your habits with standard targets, no study work plan.")));
  press(QStringLiteral("onboardingContinue"));

  // Normal mode passes over the study target and lands on the plan.
  expectPage(QStringLiteral("Plan your study"));
  press(QStringLiteral("onboardingContinue"));
  expectPage(QStringLiteral("App rules"));
  press(QStringLiteral("onboardingContinue"));

  expectPage(QStringLiteral("Track screen time"));
  clickOn(QStringLiteral("trackScreenTime"));
  ASSERT_TRUE(until([&] { return visibleTexts().contains(QStringLiteral("Counts as screen time")); }));
  QWidget* plus = nullptr;
  for (QWidget* w : visibleAll(QStringLiteral("plus")))
    if (w->parentWidget() && visibleTexts(w->parentWidget()).contains(QStringLiteral("Daily limit")))
      plus = w;
  ASSERT_TRUE(plus);
  click(plus);
  ASSERT_TRUE(until([&] { return visibleTexts().contains(QStringLiteral("2h 30m")); }));
  press(QStringLiteral("onboardingContinue"));

  expectPage(QStringLiteral("Auto soft focus"));
  press(QStringLiteral("onboardingContinue"));
  expectPage(QStringLiteral("Tag where you study (optional)"));
  EXPECT_TRUE(anyContains(visibleTexts(), QStringLiteral("Your location is saved with your sessions.")));
  press(QStringLiteral("onboardingSkip"));
  expectPage(QStringLiteral("Track your computer usage"));
  EXPECT_TRUE(anyContains(visibleTexts(), QStringLiteral("Daily totals sync to your account.")));
  press(QStringLiteral("onboardingSkip"));

  ASSERT_TRUE(until([&] { return shows(QStringLiteral("HomeScreen")); })) << "no home after the onboarding";
  // The choices reach the account's settings record.
  ASSERT_TRUE(until([&] {
    const auto records = recordsOf("user_settings", ann);
    return records.size() == 1 && records[0].value("screen_time_enabled", false) &&
           records[0].value("focus_mode", std::string()) == "normal";
  })) << "the settings record did not follow the onboarding";
  const auto record = recordsOf("user_settings", ann).front();
  EXPECT_EQ(record.value("screen_time_daily_target", 0), 150);
  // Normal mode never showed the study target page; the proposed windows are written all the same.
  const std::string windows = record.value("work_windows", devserver::Json()).dump();
  EXPECT_NE(windows.find("510-750"), std::string::npos) << windows;
  EXPECT_NE(windows.find("990-1170"), std::string::npos) << windows;
  settle();
  screenshot();

  // A restart goes straight home: the onboarding is done on this device.
  quitApp();
  startApp();
  ASSERT_TRUE(until([&] { return shows(QStringLiteral("HomeScreen")); }, 30000));
  EXPECT_FALSE(shows(QStringLiteral("OnboardingScreen")));
}

}  // namespace
}  // namespace pm::test
