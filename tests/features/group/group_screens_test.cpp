// The group screen, its goal detail, the progress bar and the group sheets on providers with set values,
// driven as a user would and rendered in both themes to <build>/gallery.
#include "core/services/pb_client.h"
#include "core/store/box_store.h"
#include "core/store/settings_keys.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/info_overlay.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/group_providers.h"
#include "features/group/presentation/goal_detail.h"
#include "features/group/presentation/group_screen.h"
#include "features/group/presentation/group_sheets.h"
#include "features/group/presentation/stacked_progress_bar.h"
#include "features/home/presentation/progress_dot.h"
#include "features/settings/presentation/locations_sheet.h"
#include "features/timer/application/timer_running.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

const std::pair<Brightness, QString> kThemes[] = {{Brightness::light, QStringLiteral("light")},
                                                  {Brightness::dark, QStringLiteral("dark")}};

template <typename T>
Task<T> ready(T value) {
  co_return value;
}

MemberProgress person(const QString& id, const QString& name, int study, int screen, int sleepMin,
                      int sport) {
  MemberProgress p;
  p.member.id = QStringLiteral("mem_") + id;
  p.member.groupId = QStringLiteral("grp000000000001");
  p.member.userId = id;
  p.member.username = name;
  p.studyTodaySeconds = study;
  p.screenTimeTodaySeconds = screen;
  p.sleepLastNightMinutes = sleepMin;
  p.sportThisWeekSeconds = sport;
  for (int i = 0; i < 7; ++i) {
    p.studySecondsByDay[size_t(i)] = study * (i + 3) / 9;
    p.screenTimeSecondsByDay[size_t(i)] = screen * (9 - i) / 9;
    p.sleepMinutesByNight[size_t(i)] = sleepMin - i * 5;
  }
  p.studySecondsByDay.back() = study;
  p.screenTimeSecondsByDay.back() = screen;
  p.sleepMinutesByNight.back() = sleepMin;
  p.sportSecondsByWeek = {sport / 2, sport, sport / 3, sport};
  p.xpByCategory[TrackingCategory::study] = study / 10;
  return p;
}

GroupRule rule(const QString& category, int minutes, const QString& period = QStringLiteral("day")) {
  GroupRule r;
  r.id = QStringLiteral("rule_") + category;
  r.groupId = QStringLiteral("grp000000000001");
  r.category = category;
  r.period = period;
  r.targetValue = minutes;
  return r;
}

class GroupScreensTest : public ::testing::Test {
 protected:
  GroupScreensTest() {
    store.init(dir.path());
    store::setAppStore(&store);
    groups = {{QStringLiteral("grp000000000001"), QStringLiteral("Organic chemistry crew"),
               QStringLiteral("me"), QStringLiteral("ABC234")},
              {QStringLiteral("grp000000000002"), QStringLiteral("Night owls"), QStringLiteral("x"),
               QStringLiteral("XYZ789")}};
    progress = {
        person(QStringLiteral("me"), QStringLiteral("Me"), 5400, 2400, 450, 3600),
        person(QStringLiteral("ann"), QStringLiteral("Ann"), 8100, 5400, 500, 7200),
        person(QStringLiteral("bob"), QStringLiteral("Bob with a very long name indeed"), 1200, 1200, 380, 0),
        person(QStringLiteral("cid"), QStringLiteral("Cid"), 0, 0, 0, 1800)};
    progress[1].member.isAdmin = true;
    progress[3].member.excluded = true;
    for (const MemberProgress& p : progress) members.push_back(p.member);
    goals = {rule(QStringLiteral("study"), 120), rule(QStringLiteral("screen_time"), 60),
             rule(QStringLiteral("sleep"), 420), rule(QStringLiteral("sport"), 90, QStringLiteral("week"))};
    store::settingsBox()->put(QString::fromLatin1(settings_keys::selectedGroupId),
                              store::Value::text(QStringLiteral("grp000000000001")));
    AppUser me;
    me.id = QStringLiteral("me");
    me.name = QStringLiteral("Me");
    // Group writes go nowhere: a closed port answers at once.
    auto repo =
        std::make_shared<GroupRepository>(std::make_shared<PocketBase>(QStringLiteral("http://127.0.0.1:9")));
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        groupRepositoryProvider.overrideWithValue(repo),
        myGroupsProvider.overrideWith([this](Ref&) { return ready(groups); }),
        groupMembersProvider.overrideWith([this](Ref&) {
          ++memberLoads;
          return ready(members);
        }),
        groupRulesProvider.overrideWith([this](Ref&) { return ready(goals); }),
        groupProgressProvider.overrideWith([this](Ref&) { return ready(progress); }),
        studyingMemberStatusProvider.overrideWith([this](Ref&) { return studying; }),
        timerRunningProvider.overrideWith([this](Ref&) { return timerRuns; }),
        iAmGroupAdminProvider.overrideWith([this](Ref&) { return admin; }),
        authStateProvider.overrideWithValue(std::optional<AppUser>(me)),
    });
    // Avatars take their images from the app's one image cache.
    setRootContainer(container.get());
    window.resize(480, 900);
    window.setAutoFillBackground(true);
    window.show();
  }
  ~GroupScreensTest() override {
    delete screen;
    for (QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    settle();
    setRootContainer(nullptr);
    container.reset();
    store.closeAll();
    store::setAppStore(nullptr);
    applyTheme(*qApp, Brightness::light);
  }

  void settle() {
    for (int i = 0; i < 6; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  GroupScreen* open() {
    screen = new GroupScreen(nullptr, container.get(), &window);
    screen->setGeometry(window.rect());
    screen->show();
    settle();
    screen->rebuildNow();
    settle();
    return screen;
  }
  void save(const QString& name) {
    settle();
    if (screen) screen->body()->finishAnimations();
    for (BottomSheet* s : window.findChildren<BottomSheet*>()) s->completeAnimation();
    settle();
    const QString out = QStringLiteral(PM_GALLERY_OUT);
    QDir().mkpath(out);
    ASSERT_TRUE(window.grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  void resize(int w, int h) {
    window.resize(w, h);
    if (screen) screen->setGeometry(window.rect());
    settle();
    if (screen) screen->rebuildNow();
    settle();
  }

  QTemporaryDir dir;
  store::BoxStore store;
  std::vector<Group> groups;
  std::vector<GroupMember> members;
  std::vector<GroupRule> goals;
  std::vector<MemberProgress> progress;
  QHash<QString, TrackingCategory> studying;
  bool timerRuns = false;
  bool admin = true;
  int memberLoads = 0;
  std::unique_ptr<ProviderContainer> container;
  QWidget window;
  QPointer<GroupScreen> screen;
};

TEST_F(GroupScreensTest, WithoutGroupsTheEmptyStateOpensTheCreateSheet) {
  groups.clear();
  for (const auto& [b, theme] : kThemes) {
    applyTheme(*qApp, b);
    open();
    EXPECT_EQ(screen->mode(), QStringLiteral("empty"));
    save(QStringLiteral("group-empty-") + theme);
    auto* action = screen->emptyState()->findChild<QPushButton*>();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), QStringLiteral("Create or join a group"));
    action->click();
    settle();
    auto* sheet = window.findChild<CreateGroupSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->nameField()->hasFocus());
    save(QStringLiteral("group-create-sheet-") + theme);
    sheet->tabs()->setCurrentIndex(1);
    QTest::keyClicks(sheet->codeField(), QStringLiteral("ab"));
    save(QStringLiteral("group-join-sheet-") + theme);
    delete window.findChild<BottomSheet*>();
    delete screen;
    settle();
  }
}

TEST_F(GroupScreensTest, NarrowAndWideLayoutsWithTilesAndDetail) {
  for (const auto& [b, theme] : kThemes) {
    applyTheme(*qApp, b);
    resize(480, 900);
    open();
    ASSERT_EQ(screen->mode(), QStringLiteral("group"));
    GroupBody* body = screen->body();
    EXPECT_FALSE(body->isWide());
    EXPECT_EQ(body->header()->nameText(), QStringLiteral("Organic chemistry crew"));
    EXPECT_TRUE(body->header()->levelText().startsWith(QStringLiteral("Lv ")));
    ASSERT_EQ(body->tiles().size(), 4);
    EXPECT_EQ(body->selectedKind(), GroupRuleKind::focusPerDay);
    EXPECT_EQ(body->tiles()[0]->totalText(), QStringLiteral("4h 5m / 8h"));
    ASSERT_TRUE(body->detail());
    EXPECT_EQ(body->detail()->rows().size(), 4);
    EXPECT_EQ(body->memberState(), nullptr);
    save(QStringLiteral("group-narrow-") + theme);

    resize(1100, 800);
    EXPECT_TRUE(body->isWide());
    save(QStringLiteral("group-wide-") + theme);
    delete screen;
    settle();
  }
  // Exactly 900 wide with goals is wide; choosing a tile starts its detail afresh.
  resize(900, 700);
  open();
  EXPECT_TRUE(screen->body()->isWide());
  GoalDetail* before = screen->body()->detail();
  before->setWeekTotal(true);
  QTest::mouseClick(screen->body()->tiles()[2], Qt::LeftButton, {},
                    QPoint(screen->body()->tiles()[2]->width() / 2, 18));
  settle();
  EXPECT_EQ(screen->body()->selectedKind(), GroupRuleKind::sleepPerDay);
  EXPECT_FALSE(screen->body()->detail()->period().weekTotal);
  EXPECT_EQ(screen->body()->detail()->kind(), GroupRuleKind::sleepPerDay);
}

TEST_F(GroupScreensTest, WithoutGoalsTheCardOpensTheSettingsSheetAtAnyWidth) {
  goals.clear();
  members.clear();
  for (const auto& [b, theme] : kThemes) {
    applyTheme(*qApp, b);
    resize(1200, 800);
    open();
    GroupBody* body = screen->body();
    EXPECT_FALSE(body->isWide());
    EXPECT_TRUE(body->noGoalsCard()->isVisible());
    EXPECT_TRUE(body->tiles().isEmpty());
    ASSERT_TRUE(body->memberState());
    EXPECT_TRUE(body->memberState()->findChild<QLabel*>());
    save(QStringLiteral("group-no-goals-") + theme);
    QTest::mouseClick(body->noGoalsCard(), Qt::LeftButton);
    settle();
    auto* sheet = window.findChild<GroupSettingsSheet*>();
    ASSERT_TRUE(sheet);
    // Opens at 65 % of the window's height.
    EXPECT_NEAR(sheet->window()->findChild<BottomSheet*>()->panel()->height(), 0.65 * 800, 12);
    save(QStringLiteral("group-settings-sheet-") + theme);
    delete window.findChild<BottomSheet*>();
    delete screen;
    settle();
  }
}

TEST_F(GroupScreensTest, TheShownGroupBecomesTheSelectionAndRefreshReloads) {
  store::settingsBox()->put(QString::fromLatin1(settings_keys::selectedGroupId),
                            store::Value::text(QStringLiteral("grpnotmine00001")));
  open();
  settle();
  EXPECT_EQ(container->read(selectedGroupIdProvider), QStringLiteral("grp000000000001"));
  EXPECT_EQ(screen->body()->header()->nameText(), QStringLiteral("Organic chemistry crew"));

  // F5 and a wheel turned past the top both reload the members.
  const int loads = memberLoads;
  window.activateWindow();
  screen->setFocus();
  QTest::keyClick(screen, Qt::Key_F5);
  settle();
  EXPECT_GT(memberLoads, loads);
  const int afterKey = memberLoads;
  QScrollArea* list = screen->body()->scrollAreas()[0];
  QWheelEvent wheel(QPointF(20, 20), list->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &wheel);
  settle();
  EXPECT_GT(memberLoads, afterKey);
}

TEST_F(GroupScreensTest, LiveBadgesOnlyWhileTodayIsShown) {
  timerRuns = true;
  studying.insert(QStringLiteral("ann"), TrackingCategory::sport);
  open();
  GoalDetail* detail = screen->body()->detail();
  ASSERT_TRUE(detail);
  auto statusOfRow = [&](const QString& id) -> std::optional<TrackingCategory> {
    for (LeaderboardRow* r : screen->body()->detail()->rows())
      if (r->row().entry.member.userId == id) return r->row().liveStatus;
    return std::nullopt;
  };
  EXPECT_EQ(statusOfRow(QStringLiteral("me")), TrackingCategory::study);
  EXPECT_EQ(statusOfRow(QStringLiteral("ann")), TrackingCategory::sport);
  detail->selectBucket(3);
  settle();
  EXPECT_EQ(statusOfRow(QStringLiteral("me")), std::nullopt);
  EXPECT_EQ(detail->periodText(), QStringLiteral("3d ago"));
  detail->selectBucket(6);
  EXPECT_EQ(statusOfRow(QStringLiteral("me")), TrackingCategory::study);
  detail->setWeekTotal(true);
  EXPECT_EQ(statusOfRow(QStringLiteral("ann")), std::nullopt);
  EXPECT_EQ(detail->periodText(), QStringLiteral("This week's total"));
}

TEST_F(GroupScreensTest, DetailModesRender) {
  window.resize(480, 640);
  for (const auto& [b, theme] : kThemes) {
    applyTheme(*qApp, b);
    for (GroupRuleKind kind :
         {GroupRuleKind::focusPerDay, GroupRuleKind::screenTimePerDay, GroupRuleKind::sportPerWeek}) {
      GoalDetail::Inputs in;
      in.kind = kind;
      in.goal = goals[size_t(int(kind))];
      in.list = progress;
      in.me = QStringLiteral("me");
      in.statusOf = [](const QString& id) -> std::optional<TrackingCategory> {
        return id == QStringLiteral("ann") ? std::optional(TrackingCategory::study) : std::nullopt;
      };
      QStringList opened;
      auto* detail = new GoalDetail(
          in, [&](const QString& p) { opened << p; }, &window);
      detail->setGeometry(window.rect());
      detail->show();
      EXPECT_EQ(detail->toggle() != nullptr, kind != GroupRuleKind::sportPerWeek);
      EXPECT_EQ(detail->historyDots().size(), kind == GroupRuleKind::sportPerWeek ? 4 : 7);
      const QString name = QStringLiteral("group-detail-") + QString::number(int(kind)) + QLatin1Char('-');
      detail->finishAnimations();
      save(name + QStringLiteral("today-") + theme);
      // The excluded member is last, shown in the error colour, without a level.
      LeaderboardRow* last = detail->rows().back();
      EXPECT_TRUE(last->row().entry.member.excluded);
      EXPECT_FALSE(last->dot()->options().level.has_value());
      if (detail->toggle()) {
        QTest::mouseClick(detail->toggle()->weekButton(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(detail->period().weekTotal);
        detail->finishAnimations();
        save(name + QStringLiteral("week-") + theme);
      }
      QTest::mouseClick(detail->historyDots()[1], Qt::LeftButton);
      settle();
      EXPECT_FALSE(detail->period().weekTotal);
      EXPECT_EQ(detail->period().selected, 1);
      detail->finishAnimations();
      save(name + QStringLiteral("older-") + theme);
      // Another member's row opens their profile; mine does nothing.
      for (LeaderboardRow* r : detail->rows()) QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(60, 10));
      EXPECT_EQ(opened.size(), 3);
      EXPECT_FALSE(opened.contains(QStringLiteral("/home/group/grp000000000001/member/me")));
      delete detail;
    }
  }
}

TEST_F(GroupScreensTest, BarBubblesForMembersAndTheRemainder) {
  window.resize(420, 260);
  for (const auto& [b, theme] : kThemes) {
    applyTheme(*qApp, b);
    for (GroupRuleKind kind : {GroupRuleKind::focusPerDay, GroupRuleKind::screenTimePerDay}) {
      auto* bar = new StackedProgressBar(
          kind, QColor::fromRgba(kind == GroupRuleKind::focusPerDay ? 0xFF4CAF50 : 0xFF7B1FA2), progress, 60,
          &window);
      bar->setGeometry(20, 200, 380, StackedProgressBar::kHeight);
      bar->show();
      bar->finishAnimation();
      const QString name = QStringLiteral("group-bar-") + QString::number(int(kind)) + QLatin1Char('-');
      bar->requestHover(BarHover::member(0));
      settle();
      ASSERT_TRUE(bar->bubble());
      EXPECT_TRUE(bar->bubble()->findChild<QLabel*>(QStringLiteral("barBubbleName")));
      save(name + QStringLiteral("member-") + theme);
      bar->requestHover(BarHover::remainder());
      settle();
      ASSERT_TRUE(bar->bubble());
      const QString headline = bar->bubble()->findChild<QLabel*>(QStringLiteral("barBubbleHeadline"))->text();
      if (kind == GroupRuleKind::screenTimePerDay) {
        EXPECT_EQ(headline, QStringLiteral("30m over · 1 over the limit"));
      } else {
        EXPECT_EQ(headline, QStringLiteral("1h 40m to go · 2 behind"));
      }
      save(name + QStringLiteral("remainder-") + theme);
      // A second tap on the same place closes the bubble.
      QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(10, 6));
      settle();
      EXPECT_EQ(bar->hover(), BarHover::member(0));
      QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(10, 6));
      settle();
      EXPECT_EQ(bar->hover(), BarHover{});
      // A member index no longer in the list counts as none.
      bar->requestHover(BarHover::member(3));
      settle();
      bar->setInputs(kind, Qt::red, {progress[0]}, 60);
      EXPECT_EQ(bar->hover(), BarHover{});
      EXPECT_FALSE(bar->bubble());
      delete bar;
    }
  }
  // The model is computed again only for other members or another target.
  StackedProgressBar bar(GroupRuleKind::focusPerDay, Qt::green, progress, 60, &window);
  const int n = bar.recomputeCount();
  bar.setInputs(GroupRuleKind::focusPerDay, Qt::blue, progress, 60);
  EXPECT_EQ(bar.recomputeCount(), n);
  bar.setInputs(GroupRuleKind::focusPerDay, Qt::blue, progress, 90);
  EXPECT_EQ(bar.recomputeCount(), n + 1);
}

TEST_F(GroupScreensTest, TheCreateSheetChecksWhatWasTypedBeforeAnyRequest) {
  auto* sheetBox = openCreateGroupSheet(&window, container.get());
  sheetBox->completeAnimation();
  auto* sheet = window.findChild<CreateGroupSheet*>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->button()->text(), QStringLiteral("Create"));
  sheet->nameField()->setText(QStringLiteral("   "));
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  EXPECT_EQ(sheet->errorText(), QStringLiteral("Enter a group name"));
  // A tab tap clears the error; the Join field turns letters into capitals as they are typed.
  QTest::mouseClick(sheet->tabs(), Qt::LeftButton, {}, sheet->tabs()->tabRect(1).center());
  EXPECT_EQ(sheet->errorText(), QString());
  EXPECT_EQ(sheet->button()->text(), QStringLiteral("Join"));
  QTest::keyClicks(sheet->codeField(), QStringLiteral("abc"));
  EXPECT_EQ(sheet->codeField()->text(), QStringLiteral("ABC"));
  struct Case {
    const char* typed;
    const char* error;
  };
  for (const Case& c : {Case{"abc", "Enter the 6-character invite code"},
                        Case{"abc2345", "Enter the 6-character invite code"},
                        Case{" ab10o2 ", "Code not found"}, Case{"ab\"&|2", "Code not found"}}) {
    sheet->codeField()->setText(QString::fromLatin1(c.typed));
    QTest::keyClick(sheet->codeField(), Qt::Key_Return);
    EXPECT_EQ(sheet->errorText(), QString::fromLatin1(c.error)) << c.typed;
    sheet->button()->click();
    EXPECT_EQ(sheet->errorText(), QString::fromLatin1(c.error)) << c.typed;
    // Nothing was asked of the backend.
    EXPECT_TRUE(container->read(groupActionsProvider).hasData());
  }
  delete sheetBox;
}

TEST_F(GroupScreensTest, TheSettingsSheetForAdminsMembersAndTheCreator) {
  for (bool isAdmin : {true, false}) {
    admin = isAdmin;
    container->invalidate(iAmGroupAdminProvider);
    Group g = groups[0];
    if (!isAdmin) g.createdBy = QStringLiteral("someoneelse");
    auto* box = openGroupSettingsSheet(
        &window, g, {}, [] {}, container.get());
    box->completeAnimation();
    settle();
    auto* sheet = window.findChild<GroupSettingsSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->isAdmin(), isAdmin);
    EXPECT_EQ(sheet->saveButton()->isVisible(), isAdmin);
    EXPECT_EQ(sheet->deleteButton()->isVisible(), isAdmin);  // the creator only
    EXPECT_EQ(sheet->goalsHint(),
              isAdmin ? QStringLiteral("Toggle a category on and set the target everyone aims for.")
                      : QStringLiteral("Only a group admin can change these goals."));
    QStringList chips;
    for (GroupRuleKind k : allGroupRuleKinds) {
      chips << sheet->goalChip(k)->text();
      EXPECT_FALSE(sheet->goalSwitch(k)->isChecked());
      EXPECT_EQ(sheet->goalSwitch(k)->isEnabled(), isAdmin);
    }
    EXPECT_EQ(chips, (QStringList{"2h", "1h", "8h", "2h 30m"}));
    // A pick of 0 leaves the target; a switch turns the goal on.
    sheet->setPickedMinutes(GroupRuleKind::focusPerDay, 0);
    EXPECT_EQ(sheet->state().targets.at(GroupRuleKind::focusPerDay), 120);
    sheet->setPickedMinutes(GroupRuleKind::focusPerDay, 95);
    EXPECT_EQ(sheet->goalChip(GroupRuleKind::focusPerDay)->text(), QStringLiteral("1h 35m"));
    if (isAdmin) {
      QTest::mouseClick(sheet->goalSwitch(GroupRuleKind::sleepPerDay), Qt::LeftButton);
      EXPECT_TRUE(sheet->state().enabled.at(GroupRuleKind::sleepPerDay));
      // The grab bar drags the sheet up to 90 % of the window's height, no further.
      const int before = sheet->height();
      const QPoint grab(sheet->width() / 2, 8);
      QTest::mousePress(sheet, Qt::LeftButton, {}, grab);
      QMouseEvent move(QEvent::MouseMove, QPointF(grab.x(), grab.y() - 600),
                       sheet->mapToGlobal(QPointF(grab.x(), grab.y() - 600)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(sheet, &move);
      QTest::mouseRelease(sheet, Qt::LeftButton, {}, grab);
      EXPECT_GT(sheet->height(), before);
      EXPECT_DOUBLE_EQ(sheet->fraction(), GroupSettingsSheet::kMaxFraction);
    }
    delete box;
    settle();
  }
}

}  // namespace
}  // namespace pm::test
