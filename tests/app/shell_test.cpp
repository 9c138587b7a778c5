#include "router_fixture.h"

#include "app/adaptive_shell.h"
#include "core/router/navigator.h"
#include "features/home/presentation/progress_dot.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/sport/application/sport_notifier.h"
#include "features/stats/application/stats_providers.h"

#include <map>

#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

using namespace pm;
using namespace pm::test;

namespace {

class Shell : public RouterFixture {
 protected:
  void SetUp() override {
    RouterFixture::SetUp();
    setOnboardingSeen(true);
    signedInAtStart = true;
    for (TrackingCategory c : allTrackingCategories) progress[c] = CategoryProgress::untracked(c);
    extraOverrides = {studyProgressProvider.overrideWithValue(progress[TrackingCategory::study]),
                      screenTimeProgressProvider.overrideWithValue(progress[TrackingCategory::screenTime]),
                      sleepProgressProvider.overrideWithValue(progress[TrackingCategory::sleep]),
                      sportProgressProvider.overrideWithValue(progress[TrackingCategory::sport])};
    rebuildContainer();
    settle();
    watch = container->listen(appRouterProvider, [](const auto&) {});
    r = router();
    window.setCentralWidget(r->rootNavigator());
  }
  void TearDown() override {
    delete window.takeCentralWidget();
    r.reset();
    watch.close();
    RouterFixture::TearDown();
  }
  AdaptiveShell* shell() { return window.findChild<AdaptiveShell*>(); }
  void showAt(int width) {
    window.resize(width, 700);
    window.show();
    settle();
  }

  std::map<TrackingCategory, CategoryProgress> progress;
  QMainWindow window;
  Subscription watch;
  std::shared_ptr<AppRouter> r;
};

}  // namespace

TEST_F(Shell, WidthsPickTheBottomBarOrTheNarrowOrWideSidebar) {
  struct Case {
    int width;
    const char* layout;
    int sidebarWidth;  // 0: none
    bool labels;
  };
  for (const Case& c : {Case{719, "_BottomNavLayout", 0, false}, Case{720, "_SidebarLayout", 72, false},
                        Case{1099, "_SidebarLayout", 72, false}, Case{1100, "_SidebarLayout", 96, true}}) {
    showAt(c.width);
    ASSERT_NE(shell(), nullptr);
    EXPECT_EQ(shell()->width(), c.width);
    EXPECT_NE(shell()->findChild<QWidget*>(QString::fromLatin1(c.layout)), nullptr) << c.width;
    auto* sidebar = shell()->findChild<QWidget*>(QStringLiteral("sidebar"));
    EXPECT_EQ(sidebar ? sidebar->width() : 0, c.sidebarWidth) << c.width;
    EXPECT_EQ(shell()->findChildren<QLabel*>(QStringLiteral("dotLabel")).size(), c.labels ? 4 : 0) << c.width;
    if (c.width < 720) {
      auto* bar = shell()->findChild<QWidget*>(QStringLiteral("bottomBar"));
      ASSERT_NE(bar, nullptr);
      EXPECT_EQ(bar->height(), 64);
    }
    // The first item is the home action.
    EXPECT_NE(shell()->findChild<QToolButton*>(QStringLiteral("homeButton")), nullptr);
  }
}

TEST_F(Shell, DotsPushTheirRouteAndHomeReplacesTheBranch) {
  showAt(1100);
  auto* slot = shell()->findChild<QWidget*>(QStringLiteral("dot:/home/study"));
  ASSERT_NE(slot, nullptr);
  CategoryDot* dot = slot->findChild<CategoryDot*>();
  ASSERT_NE(dot, nullptr);
  QTest::mouseClick(dot, Qt::LeftButton);
  EXPECT_EQ(r->location(), QStringLiteral("/home/study"));
  EXPECT_TRUE(dot->isSelected());
  r->push(QStringLiteral("/home/study/plan"));
  EXPECT_EQ(r->shellStack(), (QStringList{"/home", "/home/study", "/home/study/plan"}));
  // The page of a screen that does not exist yet names it.
  EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("placeholder:/home/study/plan")), nullptr);

  QTest::mouseClick(shell()->findChild<QToolButton*>(QStringLiteral("homeButton")), Qt::LeftButton);
  EXPECT_EQ(r->shellStack(), (QStringList{"/home"}));
  EXPECT_FALSE(dot->isSelected());
}

TEST_F(Shell, ARunningTimerHidesTheNavigation) {
  showAt(1100);
  setTimerRunning(true);
  settle();
  EXPECT_TRUE(shell()->timerRunning());
  EXPECT_EQ(shell()->findChild<QWidget*>(QStringLiteral("sidebar")), nullptr);
  showAt(700);
  EXPECT_EQ(shell()->findChild<QWidget*>(QStringLiteral("bottomBar")), nullptr);
  setTimerRunning(false);
  settle();
  EXPECT_NE(shell()->findChild<QWidget*>(QStringLiteral("bottomBar")), nullptr);
}

TEST_F(Shell, TheShellsPagesSurviveAnotherTopLevelRoute) {
  showAt(1100);
  r->push(QStringLiteral("/home/sleep"));
  QWidget* sleepPage = window.findChild<QWidget*>(QStringLiteral("placeholder:/home/sleep"));
  ASSERT_NE(sleepPage, nullptr);
  r->push(QStringLiteral("/settings"));
  EXPECT_EQ(r->location(), QStringLiteral("/settings"));
  EXPECT_FALSE(r->inShell());
  r->pop();
  EXPECT_EQ(r->location(), QStringLiteral("/home/sleep"));
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("placeholder:/home/sleep")), sleepPage);
}
