#include "core/services/onboarding_flag.h"
#include "core/store/box.h"
#include "core/store/settings_keys.h"
#include "core/theme/app_theme.h"
#include "features/home/presentation/time_window_list_editor.h"
#include "features/onboarding/domain/onboarding_plan.h"
#include "features/onboarding/presentation/onboarding_screen.h"
#include "features/onboarding/presentation/onboarding_steps.h"
#include "features/planning/planning_screen_fixture.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/data/app_category_repository.h"
#include "platform/method_channel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pm {
namespace {

using P = OnboardingPage;

// The pure rules: the pages, their skip flags and the change written at the end.

TEST(OnboardingPlan, PagesAndSkipFlagsFollowTheAccountAndTheMode) {
  EXPECT_EQ(onboardingPages(false), (QList<P>{P::rules, P::counts, P::focus, P::location, P::tracker}));
  EXPECT_EQ(onboardingPages(true).size(), 9);
  struct Case {
    FocusMode mode;
    QList<bool> flags;
  };
  for (const Case& c : {Case{FocusMode::blocus, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
                        Case{FocusMode::normal, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
                        Case{FocusMode::holidays, {0, 0, 1, 1, 0, 0, 0, 0, 0}}})
    EXPECT_EQ(onboardingSkipFlags(true, c.mode), c.flags) << FocusModeX::name(c.mode).toStdString();
  EXPECT_EQ(onboardingSkipFlags(false, FocusMode::holidays), (QList<bool>(5, false)));
}

TEST(OnboardingPlan, ANewAccountWritesItsTargetsAndAReturningUserOnlyScreenTime) {
  CategorySettings stored;
  stored.focusModeName = QStringLiteral("holidays");
  stored.studyDailyTargetMinutes = 90;
  stored.sleepBedtimeHour = 23;
  stored.sleepWakeHour = 7;
  stored.sleepTargetMinutes = 300;  // out of step with the hours: written back recomputed
  stored.sportWeeklyTargetMinutes = 60;
  stored.screenTimeCountedKeys = {QStringLiteral("cat:a"), QStringLiteral("cat:b")};
  stored.modeTargets.insert(QStringLiteral("blocus:study"), 400);

  OnboardingValues fresh = OnboardingValues::from(stored, true);
  EXPECT_EQ(fresh.mode, FocusMode::blocus);
  EXPECT_EQ(fresh.workWindows, defaultWorkWindows());
  fresh.mode = FocusMode::normal;  // the study target page never shows, its values are written anyway
  // Unticked and ticked again: the key goes last.
  fresh.setup.stCountedKeys.set(QStringLiteral("cat:a"), false);
  fresh.setup.stCountedKeys.set(QStringLiteral("cat:c"), true);
  fresh.setup.stCountedKeys.set(QStringLiteral("cat:a"), true);
  fresh.setup.focusKeys.set(QStringLiteral("cat:x"), true);
  fresh.setup.focusKeys.set(QStringLiteral("cat:x"), false);
  CategorySettings s = stored;
  onboardingChange(fresh, true)(s);
  EXPECT_EQ(s.focusModeName, QStringLiteral("normal"));
  EXPECT_EQ(s.studyDailyTargetMinutes, 90);
  EXPECT_EQ(s.workWindows,
            (QStringList{QStringLiteral("510-750"), QStringLiteral("840-960"), QStringLiteral("990-1170")}));
  EXPECT_EQ(s.sleepTargetMinutes, 480);
  EXPECT_EQ(s.sportWeeklyTargetMinutes, 60);
  EXPECT_EQ(s.screenTimeCountedKeys,
            (QStringList{QStringLiteral("cat:b"), QStringLiteral("cat:c"), QStringLiteral("cat:a")}));
  EXPECT_TRUE(s.focusCountedKeys.isEmpty());
  EXPECT_EQ(s.modeTargets.value(QStringLiteral("blocus:study")), 400);  // targets in force untouched

  stored.sleepBedtimeHour = 7;
  CategorySettings equalHours = stored;
  onboardingChange(OnboardingValues::from(stored, true), true)(equalHours);
  EXPECT_EQ(equalHours.sleepTargetMinutes, 0);

  OnboardingValues returning = OnboardingValues::from(stored, false);
  EXPECT_EQ(returning.mode, FocusMode::holidays);
  returning.studyDailyMin = 300;
  returning.stEnabled = true;
  returning.setup.stDailyLimitMin = 60;
  CategorySettings r = stored;
  onboardingChange(returning, false)(r);
  EXPECT_EQ(r.focusModeName, QStringLiteral("holidays"));
  EXPECT_EQ(r.studyDailyTargetMinutes, 90);
  EXPECT_TRUE(r.workWindows.isEmpty());
  EXPECT_EQ(r.sleepTargetMinutes, 300);
  EXPECT_TRUE(r.screenTimeEnabled);
  EXPECT_EQ(r.screenTimeDailyTargetMinutes, 60);
}

// The screen over the planning fixture's store, with the app categories and rules of a first start.
class OnboardingTest : public test::PlanningScreenTest {
 protected:
  OnboardingTest() {
    store.registerAdapter<AppCategory>();
    store.registerAdapter<AppSubcategory>();
    store.registerAdapter<RuleMatchType>();
    store.registerAdapter<AppCategoryRule>();
    store.registerAdapter<DetectedApp>();
    runSync(AppCategoryRepository::init(store));
    store::settingsBox(store);
    categories = std::make_shared<AppCategoryRepository>(nullptr, store);
    location = std::make_shared<RecordingLocation>();
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        topicRepositoryProvider.overrideWithValue(topics),
        planningRepositoryProvider.overrideWithValue(plans),
        examRepositoryProvider.overrideWithValue(exams),
        categorySettingsRepositoryProvider.overrideWithValue(settings),
        sessionRepositoryProvider.overrideWithValue(std::static_pointer_cast<SessionRepository>(sessions)),
        locationServiceProvider.overrideWithValue(std::static_pointer_cast<LocationService>(location)),
        authStateProvider.overrideWithValue(std::optional<AppUser>()),
        appCategoryRepositoryProvider.overrideWithValue(categories),
    });
    window.resize(560, 820);
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
  }
  ~OnboardingTest() override {
    MethodChannel::setHandler(kUsageTrackerChannel, {});
    delete screen;
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  }

  struct RecordingLocation : LocationService {
    int enabled = 0;
    Task<bool> setEnabled(bool on) override {
      if (on) ++enabled;
      co_return true;
    }
  };

  void open(bool accountIsNew) {
    if (accountIsNew) runSync(OnboardingFlag::markAccountIsNew());
    screen = new OnboardingScreen(nullptr, container.get(), &window);
    window.layout()->addWidget(screen);
    QObject::connect(screen, &OnboardingScreen::finished, [this] { ++finished; });
    window.show();
    settle();
  }
  // Lets a slide run out, with the frames an auto-skip waits for.
  void settle() {
    for (int i = 0; i < 100; ++i) {
      time.frames().flush();
      QApplication::processEvents();
      if (i >= 2 && (!screen || (!screen->pager()->isAnimating() && time.frames().pending() == 0))) break;
      time.advance(Millis(16));
    }
  }
  QWidget* shownPage() const { return screen->page(screen->currentPage()); }
  template <typename T = QPushButton>
  T* onPage(const QString& name) const {
    return shownPage()->findChild<T*>(name);
  }
  // The page's way on: "Get started", "Continue", or "Skip for now".
  void forward() {
    for (const char* name : {"onboardingGetStarted", "onboardingContinue", "onboardingSkip"}) {
      if (auto* b = onPage(QString::fromLatin1(name))) {
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        return;
      }
    }
    ADD_FAILURE() << "no way on from page " << screen->currentPage();
  }
  void back() {
    ASSERT_TRUE(screen->backButton()->isVisible());
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    settle();
  }
  void pickMode(FocusMode mode) {
    QTest::mouseClick(screen->modeStep()->button(mode), Qt::LeftButton);
    settle();
  }
  // The pages the walk settles on, to the end.
  QList<P> walk() {
    QList<P> seen{screen->pageKind(screen->currentPage())};
    while (!finished) {
      forward();
      settle();
      if (!finished) seen << screen->pageKind(screen->currentPage());
      if (seen.size() > 20) break;
    }
    return seen;
  }
  CategorySettings stored() { return settings->get(); }

  std::shared_ptr<AppCategoryRepository> categories;
  std::shared_ptr<RecordingLocation> location;
  OnboardingScreen* screen = nullptr;
  int finished = 0;
};

TEST_F(OnboardingTest, ANewAccountSeesThePagesItsModeLeaves) {
  struct Case {
    std::vector<FocusMode> picks;
    QList<P> pages;
  };
  const QList<P> common{P::rules, P::counts, P::focus, P::location, P::tracker};
  const Case cases[] = {
      {{}, QList<P>{P::intro, P::mode, P::studyTarget, P::studyPlan} + common},
      {{FocusMode::normal}, QList<P>{P::intro, P::mode, P::studyPlan} + common},
      {{FocusMode::holidays}, QList<P>{P::intro, P::mode} + common},
      // Back to blocus on the mode page brings both pages back.
      {{FocusMode::holidays, FocusMode::blocus},
       QList<P>{P::intro, P::mode, P::studyTarget, P::studyPlan} + common},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages.size());
    open(true);
    EXPECT_EQ(screen->pageCount(), 9);
    EXPECT_EQ(screen->progress()->dots().size(), 9);
    EXPECT_FALSE(screen->backButton()->isVisible());
    forward();
    ASSERT_EQ(screen->pageKind(screen->currentPage()), P::mode);
    EXPECT_TRUE(screen->backButton()->isVisible());
    EXPECT_EQ(screen->values().mode, FocusMode::blocus);
    for (FocusMode m : c.picks) pickMode(m);
    QList<P> seen{P::intro};
    seen << walk();
    EXPECT_EQ(seen, c.pages);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(OnboardingFlag::seen());
    EXPECT_FALSE(OnboardingFlag::accountIsNew());
    delete screen;
    screen = nullptr;
    finished = 0;
  }
}

TEST_F(OnboardingTest, BackShowsSkippedPagesAndOnlyForwardMovesSkipThem) {
  open(true);
  forward();
  pickMode(FocusMode::holidays);
  forward();
  ASSERT_EQ(screen->pageKind(screen->currentPage()), P::rules);
  back();
  EXPECT_EQ(screen->pageKind(screen->currentPage()), P::studyPlan);
  back();
  EXPECT_EQ(screen->pageKind(screen->currentPage()), P::studyTarget);
  forward();  // onto the plan page, which a forward move passes over
  EXPECT_EQ(screen->pageKind(screen->currentPage()), P::rules);
  // The dots follow the shown page; skipped pages keep theirs.
  EXPECT_TRUE(screen->progress()->dots()[4]->isActive());
}

TEST_F(OnboardingTest, TheStudyTargetStopsAtHalfAnHourAndTenHours) {
  open(true);
  forward();
  forward();
  ASSERT_EQ(screen->pageKind(screen->currentPage()), P::studyTarget);
  StepperTile* tile = screen->studyTile();
  EXPECT_EQ(tile->valueText(), QStringLiteral("2h"));
  for (int i = 0; i < 3; ++i) QTest::mouseClick(tile->minusButton(), Qt::LeftButton);
  EXPECT_EQ(screen->values().studyDailyMin, 30);
  EXPECT_FALSE(tile->minusButton()->isEnabled());
  for (int i = 0; i < 19; ++i) QTest::mouseClick(tile->plusButton(), Qt::LeftButton);
  EXPECT_EQ(screen->values().studyDailyMin, 600);
  EXPECT_EQ(tile->valueText(), QStringLiteral("10h"));
  EXPECT_FALSE(tile->plusButton()->isEnabled());
  // A picked start reaches what is written.
  screen->windowsEditor()->pickTime(0, true, 540);
  EXPECT_EQ(screen->values().workWindows.first(), (TimeWindow{540, 750}));
  walk();
  EXPECT_EQ(stored().studyDailyTargetMinutes, 600);
  EXPECT_EQ(stored().workWindows.first(), QStringLiteral("540-750"));
  EXPECT_EQ(stored().focusModeName, QStringLiteral("blocus"));
  EXPECT_EQ(stored().sleepTargetMinutes, 480);
}

TEST_F(OnboardingTest, AReturningUserSetsScreenTimeOnlyAndTheTargetsStay) {
  runSync(settings->update([](CategorySettings& s) {
    s.focusModeName = QStringLiteral("normal");
    s.studyDailyTargetMinutes = 45;
    s.sleepBedtimeHour = 1;
    s.sleepWakeHour = 9;
    s.sleepTargetMinutes = 123;
    s.screenTimeDailyTargetMinutes = 90;
  }));
  container->invalidate(homeProvider);
  open(false);
  EXPECT_EQ(screen->pageCount(), 5);
  EXPECT_FALSE(screen->backButton()->isVisible());
  EXPECT_EQ(screen->pageKind(0), P::rules);
  forward();
  ASSERT_EQ(screen->pageKind(screen->currentPage()), P::counts);
  // The limit and the categories show only while screen time is tracked, and keep their values.
  EXPECT_FALSE(screen->countsStep()->isVisible());
  QTest::mouseClick(screen->screenTimeSwitch(), Qt::LeftButton);
  ASSERT_TRUE(screen->countsStep()->isVisible());
  QTest::mouseClick(screen->countsStep()->tile()->plusButton(), Qt::LeftButton);
  const QList<AppCategory> cats = container->read(appCategoryProvider);
  ASSERT_GE(cats.size(), 2);
  const QString first = CategorySelectCard::keyOf(cats[0]), second = CategorySelectCard::keyOf(cats[1]);
  for (const QString& key : {first, second, first}) {
    auto* box = screen->countsStep()->card()->findChild<QCheckBox*>(key);
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    settle();
  }
  auto* again = screen->countsStep()->card()->findChild<QCheckBox*>(first);
  QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(8, again->height() / 2));
  QTest::mouseClick(screen->screenTimeSwitch(), Qt::LeftButton);
  EXPECT_FALSE(screen->countsStep()->isVisible());
  forward();
  forward();  // focus
  ASSERT_EQ(screen->pageKind(screen->currentPage()), P::location);
  QTest::mouseClick(onPage(QStringLiteral("onboardingEnableLocation")), Qt::LeftButton);
  settle();
  EXPECT_EQ(location->enabled, 1);
  EXPECT_EQ(screen->pageKind(screen->currentPage()), P::tracker);
  forward();
  ASSERT_EQ(finished, 1);
  const CategorySettings s = stored();
  EXPECT_FALSE(s.screenTimeEnabled);
  EXPECT_EQ(s.screenTimeDailyTargetMinutes, 120);
  EXPECT_EQ(s.screenTimeCountedKeys, (QStringList{second, first}));
  EXPECT_EQ(s.focusModeName, QStringLiteral("normal"));
  EXPECT_EQ(s.studyDailyTargetMinutes, 45);
  EXPECT_EQ(s.sleepTargetMinutes, 123);
  EXPECT_TRUE(s.workWindows.isEmpty());
  EXPECT_EQ(container->read(homeProvider).screenTimeCountedKeys, (QStringList{second, first}));
  EXPECT_TRUE(OnboardingFlag::seen());
}

// The sign-in shows the screen before the new account's flag is written.
TEST_F(OnboardingTest, AFlagWrittenWhileTheFirstPageShowsBringsTheNewAccountsPages) {
  open(false);
  ASSERT_EQ(screen->pageCount(), 5);
  runSync(OnboardingFlag::markAccountIsNew());
  settle();
  EXPECT_TRUE(screen->accountIsNew());
  EXPECT_EQ(screen->pageCount(), 9);
  EXPECT_EQ(screen->progress()->dots().size(), 9);
  EXPECT_EQ(screen->pageKind(screen->currentPage()), P::intro);
  EXPECT_EQ(screen->values().mode, FocusMode::blocus);
  EXPECT_EQ(walk().size(), 9);
  EXPECT_EQ(stored().focusModeName, QStringLiteral("blocus"));

  // Once the user has moved on, the pages stay.
  delete screen;
  screen = nullptr;
  finished = 0;
  open(false);
  forward();
  runSync(OnboardingFlag::markAccountIsNew());
  settle();
  EXPECT_EQ(screen->pageCount(), 5);
  EXPECT_EQ(screen->pageKind(screen->currentPage()), P::counts);
}

TEST_F(OnboardingTest, ATrackerThatDoesNotStartIsToldAndTheOnboardingEnds) {
  struct Case {
    const char* name;
    int answer;  // 1 true, 0 false, -1 the call fails
    bool told;
  };
  for (const Case& c : {Case{"true", 1, false}, Case{"false", 0, true}, Case{"fails", -1, true}}) {
    SCOPED_TRACE(c.name);
    store::settingsBox(store)->remove(settings_keys::seenOnboarding);
    int calls = 0;
    MethodChannel::setHandler(
        kUsageTrackerChannel,
        [&calls, answer = c.answer](const QString& method, const QVariant&) -> Task<QVariant> {
          if (method == QStringLiteral("setup")) ++calls;
          if (answer < 0) throw ChannelError(QStringLiteral("unavailable"), QStringLiteral("no host"));
          co_return QVariant(answer == 1);
        });
    open(false);
    for (int i = 0; i < 4; ++i) forward();
    ASSERT_EQ(screen->pageKind(screen->currentPage()), P::tracker);
    QTest::mouseClick(onPage(QStringLiteral("onboardingEnableTracking")), Qt::LeftButton);
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(OnboardingFlag::seen());
    auto* bar = window.findChild<QLabel*>(QStringLiteral("snackBar"));
    EXPECT_EQ(bar != nullptr, c.told);
    if (bar) {
      EXPECT_EQ(bar->text(),
                QStringLiteral("Couldn\u2019t start the usage tracker \u2014 it will retry on next launch."));
      QPointer<QLabel> shown = bar;
      time.advance(Millis(4100));
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_FALSE(shown);
    }
    delete screen;
    screen = nullptr;
    finished = 0;
    for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("snackBar"))) delete w;
  }
}

TEST_F(OnboardingTest, RendersEveryPageInBothThemes) {
  for (const auto& [brightness, name] : test::kThemes) {
    applyTheme(*qApp, brightness);
    store::settingsBox(store)->remove(settings_keys::seenOnboarding);
    open(true);
    for (int i = 0; i < screen->pageCount(); ++i) {
      if (screen->pageKind(i) == P::counts && !screen->values().stEnabled)
        QTest::mouseClick(screen->screenTimeSwitch(), Qt::LeftButton);
      settle();
      save(&window, QStringLiteral("onboarding-%1-%2").arg(i + 1).arg(name));
      if (i + 1 < screen->pageCount()) {
        screen->next();
        settle();
        // The skipped pages of the starting mode: none in blocus.
        ASSERT_EQ(screen->currentPage(), i + 1);
      }
    }
    delete screen;
    screen = nullptr;
  }
}

}  // namespace
}  // namespace pm
