// The group screen and sheets of two users on one development server: the exclusion check runs once per
// content on every client that shows the group, saving goals stops at the first failure, leaving and
// joining report what happened.
#include "core/services/pb_client.h"
#include "core/widgets/bottom_sheet.h"
#include "features/group/application/group_providers.h"
#include "features/group/presentation/group_screen.h"
#include "features/group/presentation/group_sheets.h"
#include "features/group/presentation/group_widgets.h"
#include "features/settings/presentation/locations_sheet.h"
#include "features/timer/application/timer_running.h"
#include "group_server_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace pm::test {
namespace {

class GroupScreenBackendTest : public GroupServerTest {
 protected:
  void SetUp() override {
    GroupServerTest::SetUp();
    ann = signIn("ann@example.com", "Ann");
    bob = signIn("bob@example.com", "Bob");
    group = putGroup(QStringLiteral("grp000000000001"), ann, "ABC234");
    putMember(group, bob.id);
    putGroup(QStringLiteral("grp000000000002"), bob, "XYZ789");
  }
  void TearDown() override {
    for (auto& w : windows) {
      for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete c;
    }
    settle();
    windows.clear();
    setRootContainer(nullptr);
    containers.clear();
    ann = bob = GroupUser{};
    GroupServerTest::TearDown();
  }
  ProviderContainer& containerOf(const GroupUser& user) {
    containers.push_back(std::make_unique<ProviderContainer>(std::vector<Override>{
        pbClientProvider.overrideWithValue(user.pb), timerRunningProvider.overrideWithValue(false)}));
    containers.back()->notifier(selectedGroupIdProvider).select(group);
    // Avatars take their images from the app's one image cache.
    if (containers.size() == 1) setRootContainer(containers.back().get());
    return *containers.back();
  }
  QWidget* window() {
    windows.push_back(std::make_unique<QWidget>());
    windows.back()->resize(480, 800);
    windows.back()->show();
    return windows.back().get();
  }
  GroupScreen* openScreen(ProviderContainer& c) {
    auto* screen = new GroupScreen(nullptr, &c, window());
    screen->resize(480, 800);
    screen->show();
    return screen;
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Lets every reload and check run to its end.
  void quiet() {
    waitForBackendCalls();
    for (int i = 0; i < 20; ++i) {
      time.advance(Millis(50));
      settle();
    }
    waitForBackendCalls();
    settle();
  }
  int rules(const QString& groupId) {
    return count("group_rules",
                 [&](const devserver::Json& r) { return r.value("group_id", std::string()) == s(groupId); });
  }

  VirtualTime time;
  GroupUser ann, bob;
  QString group;
  std::vector<std::unique_ptr<ProviderContainer>> containers;
  std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(GroupScreenBackendTest, TheExclusionCheckRunsOncePerContentOnEveryClient) {
  ProviderContainer& a = containerOf(ann);
  ProviderContainer& b = containerOf(bob);
  GroupScreen* sa = openScreen(a);
  GroupScreen* sb = openScreen(b);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return sa->body()->exclusionRuns() == 1 && sb->body()->exclusionRuns() == 1;
  }));
  // Each check reloads the members and figures; the same content does not run it again.
  quiet();
  EXPECT_EQ(sa->body()->exclusionRuns(), 1);
  EXPECT_EQ(sb->body()->exclusionRuns(), 1);
  server.resetCounters();
  quiet();
  EXPECT_EQ(server.requestCount("GET", "/api/collections/group_members/records"), 0);

  // A new member is new content: both run it once more, then rest.
  const GroupUser carl = signIn("carl@example.com", "Carl");
  putMember(group, carl.id);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return sa->body()->exclusionRuns() == 2 && sb->body()->exclusionRuns() == 2;
  })) << sa->body()->exclusionRuns()
      << " " << sb->body()->exclusionRuns() << " members " << a.read(groupMembersProvider).valueOr({}).size();
  quiet();
  EXPECT_EQ(sa->body()->exclusionRuns(), 2);
  EXPECT_EQ(sb->body()->exclusionRuns(), 2);
}

TEST_F(GroupScreenBackendTest, SavingGoalsStopsAtTheFirstFailureAndStaysOpen) {
  ProviderContainer& a = containerOf(ann);
  auto admin = a.listen(iAmGroupAdminProvider, [](bool) {});
  ASSERT_TRUE(waitUntil([&] { return a.read(iAmGroupAdminProvider); }));
  QWidget* w = window();
  const Group g{group, QStringLiteral("Group"), ann.id, QStringLiteral("ABC234")};
  QPointer<BottomSheet> box = openGroupSettingsSheet(
      w, g, {}, [] {}, &a);
  box->completeAnimation();
  auto* sheet = w->findChild<GroupSettingsSheet*>();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->isAdmin());
  sheet->setGoalOn(GroupRuleKind::focusPerDay, true);
  sheet->setGoalOn(GroupRuleKind::sleepPerDay, true);
  sheet->setPickedMinutes(GroupRuleKind::sleepPerDay, 450);

  devserver::DevServer::Fault refuse;
  refuse.status = 500;
  server.setFault("POST", "/api/collections/group_rules/records", refuse);
  server.resetCounters();
  sheet->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !sheet->errorText().isEmpty();
  }));
  EXPECT_TRUE(sheet->errorText().startsWith(QStringLiteral("Could not save the goals")));
  EXPECT_EQ(server.requestCount("POST", "/api/collections/group_rules/records"), 1);  // sleep was not tried
  EXPECT_FALSE(box.isNull());
  EXPECT_TRUE(sheet->saveButton()->isEnabled());

  server.clearFaults();
  sheet->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return box.isNull() || !box->isVisible();
  }));
  waitForBackendCalls();
  EXPECT_EQ(rules(group), 2);
  bool sleepTarget = false;
  for (const auto& r : server.records("group_rules"))
    sleepTarget |= r.value("category", std::string()) == "sleep" && r.value("target_value", 0) == 450;
  EXPECT_TRUE(sleepTarget);
}

TEST_F(GroupScreenBackendTest, AFailedLeaveStaysWithASnackBar) {
  ProviderContainer& b = containerOf(bob);
  GroupScreen* screen = openScreen(b);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return screen->mode() == QStringLiteral("group") &&
           screen->body()->header()->nameText() == QStringLiteral("Group grp000000000001");
  }));
  devserver::DevServer::Fault refuse;
  refuse.status = 500;
  server.setFault("DELETE", "/api/collections/group_members/records/*", refuse);
  screen->body()->confirmLeave();
  settle();
  auto* dialog = screen->window()->findChild<GroupConfirmDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("confirmContent"))->text(),
            QStringLiteral("You will leave \"Group grp000000000001\"."));
  dialog->acceptButton()->click();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return screen->window()->findChild<QWidget*>(QStringLiteral("snackBar")) != nullptr;
  }));
  EXPECT_EQ(count("group_members",
                  [&](const devserver::Json& r) {
                    return r.value("user_id", std::string()) == s(bob.id) &&
                           r.value("group_id", std::string()) == s(group);
                  }),
            1);

  server.clearFaults();
  screen->body()->confirmLeave();
  settle();
  screen->window()->findChild<GroupConfirmDialog*>()->acceptButton()->click();
  // Left: the screen shows the group that remains.
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return screen->body()->header()->nameText() == QStringLiteral("Group grp000000000002");
  }));
  EXPECT_EQ(b.read(selectedGroupIdProvider), QStringLiteral("grp000000000002"));
}

TEST_F(GroupScreenBackendTest, TheCreatorDeletesTheGroupAndAFailureIsShown) {
  ProviderContainer& a = containerOf(ann);
  auto watchGroups = a.listen(myGroupsProvider, [](const auto&) {});
  ASSERT_TRUE(waitUntil([&] { return a.read(myGroupsProvider).hasData(); }));
  QWidget* w = window();
  const Group g{group, QStringLiteral("Group grp000000000001"), ann.id, QStringLiteral("ABC234")};
  auto deleteFromSheet = [&] {
    QPointer<BottomSheet> box = openGroupSettingsSheet(
        w, g, {}, [] {}, &a);
    box->completeAnimation();
    auto* sheet = w->findChild<GroupSettingsSheet*>();
    ASSERT_TRUE(sheet->deleteButton()->isVisible());
    sheet->deleteButton()->click();
    settle();
    auto* dialog = w->findChild<GroupConfirmDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(
        dialog->findChild<QLabel*>(QStringLiteral("confirmContent"))->text(),
        QStringLiteral("This will permanently delete \"Group grp000000000001\" and remove all members."));
    dialog->acceptButton()->click();
    // The sheet closes at once, whatever the outcome.
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return box.isNull() || !box->isVisible();
    }));
  };
  devserver::DevServer::Fault refuse;
  refuse.status = 500;
  server.setFault("DELETE", "/api/collections/groups/records/*", refuse);
  deleteFromSheet();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return w->findChild<QWidget*>(QStringLiteral("snackBar")) != nullptr;
  }));
  EXPECT_EQ(
      count("groups", [&](const devserver::Json& r) { return r.value("id", std::string()) == s(group); }), 1);

  server.clearFaults();
  for (QWidget* bar : w->findChildren<QWidget*>(QStringLiteral("snackBar"))) delete bar;
  deleteFromSheet();
  ASSERT_TRUE(waitUntil([&] {
    return count("groups",
                 [&](const devserver::Json& r) { return r.value("id", std::string()) == s(group); }) == 0;
  }));
  waitForBackendCalls();
  settle();
  EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("snackBar")), nullptr);
}

TEST_F(GroupScreenBackendTest, JoiningByATypedCodeSelectsTheGroupAndCloses) {
  ProviderContainer& a = containerOf(ann);
  auto watchGroups = a.listen(myGroupsProvider, [](const auto&) {});
  QWidget* w = window();
  QPointer<BottomSheet> box = openCreateGroupSheet(w, &a);
  box->completeAnimation();
  auto* sheet = w->findChild<CreateGroupSheet*>();
  sheet->tabs()->setCurrentIndex(1);
  QTest::keyClicks(sheet->codeField(), QStringLiteral("  xyz789 "));
  QTest::keyClick(sheet->codeField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return box.isNull() || !box->isVisible();
  }));
  EXPECT_EQ(a.read(selectedGroupIdProvider), QStringLiteral("grp000000000002"));

  // A code that no group has keeps the sheet open with "Code not found".
  box = openCreateGroupSheet(w, &a);
  box->completeAnimation();
  sheet = w->findChild<CreateGroupSheet*>();
  sheet->tabs()->setCurrentIndex(1);
  QTest::keyClicks(sheet->codeField(), QStringLiteral("QQQ222"));
  sheet->button()->click();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !sheet->errorText().isEmpty();
  }));
  EXPECT_EQ(sheet->errorText(), QStringLiteral("Code not found"));
  EXPECT_FALSE(box.isNull());
}

}  // namespace
}  // namespace pm::test
