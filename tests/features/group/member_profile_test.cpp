// The member profile: its figures, the admin bar, the error texts, and the screen against a server.
#include "core/router/app_router.h"
#include "core/services/pb_client.h"
#include "core/services/pocketbase/client_response_error.h"
#include "core/theme/app_theme.h"
#include "core/utils/json_read.h"
#include "core/widgets/error_widgets.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/group_providers.h"
#include "features/group/presentation/member_avatar.h"
#include "features/group/presentation/member_profile_model.h"
#include "features/group/presentation/member_profile_screen.h"
#include "features/home/presentation/progress_dot.h"
#include "group_server_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>

#include <cmath>

namespace pm::test {
namespace {

GroupRule goal(const char* category, int minutes, const char* period = "day") {
  return GroupRule{{},      QStringLiteral("g"),        QString::fromLatin1(category), {},
                   minutes, QString::fromLatin1(period)};
}

MemberProgress progressOf(const QString& userId, const QString& name) {
  MemberProgress p;
  p.member.id = QStringLiteral("m_") + userId;
  p.member.groupId = QStringLiteral("g");
  p.member.userId = userId;
  p.member.username = name;
  return p;
}

TEST(ProfileTargets, FirstGoalOfTheKindOrTheDefault) {
  using C = TrackingCategory;
  struct Case {
    const char* what;
    std::vector<GroupRule> goals;
    C category;
    qint64 target;
  };
  const Case cases[] = {
      {"no goals: study", {}, C::study, 3600},
      {"no goals: sport", {}, C::sport, 3600},
      {"no goals: screen time", {}, C::screenTime, 7200},
      {"no goals: sleep", {}, C::sleep, 28800},
      {"a study goal", {goal("study", 90)}, C::study, 5400},
      {"the first of two", {goal("study", 30), goal("study", 90)}, C::study, 1800},
      {"sport is weekly", {goal("sport", 120, "week")}, C::sport, 7200},
      {"a daily sport goal is no kind", {goal("sport", 120, "day")}, C::sport, 3600},
      {"another category's goal", {goal("sleep", 420)}, C::study, 3600},
      {"a zero target is no goal", {goal("screen_time", 0)}, C::screenTime, 7200},
      {"a negative target is no goal", {goal("sleep", -30)}, C::sleep, 28800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(profileTargetSeconds(c.category, c.goals), c.target);
  }
}

TEST(ProfileBlocks, SummariesFractionsAndHistory) {
  MemberProgress p = progressOf(QStringLiteral("u1"), QStringLiteral("Ann"));
  // Nothing at all.
  auto empty = profileBlocks(p, {goal("screen_time", 0)});
  EXPECT_EQ(empty[0].summary, QStringLiteral("No study today"));
  EXPECT_EQ(empty[1].summary, QStringLiteral("No screen time today"));
  EXPECT_EQ(empty[2].summary, QStringLiteral("No sleep last night"));
  EXPECT_EQ(empty[3].summary, QStringLiteral("No sport this week"));
  for (const ProfileBlock& b : empty) {
    EXPECT_TRUE(std::isfinite(b.fraction));
    EXPECT_EQ(b.fraction, 0);
  }
  EXPECT_FALSE(empty[1].history);  // no screen-time history: no dots
  ASSERT_TRUE(empty[0].history);
  EXPECT_EQ(empty[0].history->size(), 7u);

  p.studyTodaySeconds = 5 * 3600;  // five times the default hour
  p.studySecondsByDay = {0, 0, 0, 0, 0, 1800, 5 * 3600};
  p.screenTimeTodaySeconds = 3 * 3600;
  p.screenTimeSecondsByDay[6] = 3 * 3600;
  p.sleepLastNightMinutes = 450;
  p.sleepMinutesByNight[6] = 450;
  p.sportThisWeekSeconds = 2700;
  p.xpByCategory[TrackingCategory::study] = 500;
  const std::vector<GroupRule> goals{goal("sleep", 480), goal("sport", 90, "week")};
  const auto blocks = profileBlocks(p, goals);
  EXPECT_EQ(blocks[0].summary, QStringLiteral("5h"));
  EXPECT_DOUBLE_EQ(blocks[0].fraction, 5.0);  // the card shows the whole overflow
  EXPECT_DOUBLE_EQ(profileDotProgress(TrackingCategory::study, p, goals), 4.0);  // the dot stops at 4
  EXPECT_DOUBLE_EQ((*blocks[0].history)[5], 0.5);
  ASSERT_TRUE(blocks[0].level);
  EXPECT_EQ(blocks[1].summary, QStringLiteral("3h today"));
  EXPECT_TRUE(blocks[1].limit);
  EXPECT_DOUBLE_EQ(blocks[1].fraction, 1.5);
  ASSERT_TRUE(blocks[1].history);
  EXPECT_EQ(blocks[2].summary, QStringLiteral("7h 30m last night"));
  EXPECT_DOUBLE_EQ(blocks[2].fraction, 450.0 / 480.0);
  EXPECT_DOUBLE_EQ((*blocks[2].history)[6], 450.0 / 480.0);
  EXPECT_EQ(blocks[2].unit, HistoryUnit::night);
  EXPECT_EQ(blocks[3].summary, QStringLiteral("45m this week"));
  EXPECT_DOUBLE_EQ(blocks[3].fraction, 0.5);
  EXPECT_EQ(blocks[3].unit, HistoryUnit::week);
  EXPECT_EQ(blocks[3].history->size(), 4u);
}

TEST(AdminBar, ShowsOnlyForAnAdminLookingAtAnotherMemberInTheList) {
  const std::vector<MemberProgress> list{progressOf(QStringLiteral("me"), QStringLiteral("Me")),
                                         progressOf(QStringLiteral("you"), QStringLiteral("You"))};
  struct Case {
    bool admin;
    const char* profile;
    bool shown;
  };
  const Case cases[] = {
      {true, "you", true},
      {false, "you", false},    // only admins
      {true, "me", false},      // never on my own profile
      {true, "nobody", false},  // not in the loaded list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + (c.admin ? " admin" : ""));
    const auto target = adminBarTarget(c.admin, QStringLiteral("me"), QString::fromLatin1(c.profile), list);
    EXPECT_EQ(target.has_value(), c.shown);
    if (target) {
      EXPECT_EQ(target->id, QStringLiteral("m_you"));
    }
  }
  EXPECT_FALSE(adminBarTarget(true, QStringLiteral("me"), QStringLiteral("you"), {}));
}

TEST(AdminErrors, DescribeTheRefusalOrTheFailure) {
  auto refusal = std::make_exception_ptr(ClientResponseError(403, QStringLiteral("Only admins may do this."),
                                                             Json{{"user_id", {{"code", "forbidden"}}}}));
  EXPECT_EQ(describePbError(refusal), QStringLiteral("status: 403\nmessage: Only admins may do this.\n"
                                                     "data: {\"user_id\":{\"code\":\"forbidden\"}}"));
  auto bare = std::make_exception_ptr(ClientResponseError(404, QStringLiteral("Missing.")));
  EXPECT_EQ(describePbError(bare), QStringLiteral("status: 404\nmessage: Missing."));
  auto signedOut = std::make_exception_ptr(Error(QStringLiteral("Not authenticated")));
  EXPECT_EQ(describePbError(signedOut), QStringLiteral("Not authenticated"));

  GroupMember m;
  m.id = QStringLiteral("mem1");
  m.groupId = QStringLiteral("grp1");
  m.userId = QStringLiteral("usr1");
  m.isAdmin = true;
  EXPECT_EQ(adminErrorText(m, bare),
            QStringLiteral("membershipId: mem1\ngroupId: grp1\ntargetUserId: usr1\n"
                           "isAdmin(before): true\n\nstatus: 404\nmessage: Missing."));
}

// The screen on fixed figures.
class ProfileScreenTest : public ::testing::Test {
 protected:
  std::unique_ptr<ProviderContainer> containerWith(AsyncValue<std::vector<MemberProgress>> progress,
                                                   bool admin) {
    std::vector<Override> o;
    if (progress.hasValue()) o.push_back(groupProgressProvider.overrideWithValue(*progress.value()));
    else
      o.push_back(groupProgressProvider.overrideWith([](Ref&) -> Task<std::vector<MemberProgress>> {
        throw Error(QStringLiteral("offline"));
        co_return {};
      }));
    o.push_back(groupRulesProvider.overrideWithValue(std::vector<GroupRule>{goal("study", 120)}));
    o.push_back(iAmGroupAdminProvider.overrideWithValue(admin));
    o.push_back(authStateProvider.overrideWithValue(std::optional<AppUser>(
        AppUser{.id = QStringLiteral("me"), .email = QStringLiteral("me@example.com")})));
    o.push_back(studyingMemberStatusProvider.overrideWithValue(
        QHash<QString, TrackingCategory>{{QStringLiteral("you"), TrackingCategory::study}}));
    return std::make_unique<ProviderContainer>(std::move(o));
  }
  static std::vector<MemberProgress> figures() {
    MemberProgress me = progressOf(QStringLiteral("me"), QStringLiteral("Me"));
    MemberProgress you =
        progressOf(QStringLiteral("you"), QStringLiteral("Wilhelmina Featherstonehaugh-Cholmondeley"));
    you.member.focusMode = FocusMode::blocus;
    you.studyTodaySeconds = 95 * 60;
    you.studySecondsByDay = {3600, 7200, 0, 1800, 9000, 600, 95 * 60};
    you.screenTimeTodaySeconds = 2 * 3600 + 600;
    you.screenTimeSecondsByDay = {3600, 9000, 7000, 0, 4000, 8000, 7800};
    you.sleepLastNightMinutes = 430;
    you.sleepMinutesByNight = {420, 480, 390, 500, 460, 445, 430};
    you.sportThisWeekSeconds = 5400;
    you.sportSecondsByWeek = {3600, 0, 7200, 5400};
    you.xpByCategory = {{TrackingCategory::study, 2400}, {TrackingCategory::sleep, 300}};
    return {me, you};
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(ProfileScreenTest, BodyHeaderCardsAndBar) {
  auto c = containerWith(AsyncValue<std::vector<MemberProgress>>::data(figures()), true);
  MemberProfileScreen screen(QStringLiteral("you"), nullptr, c.get());
  screen.resize(420, 900);
  screen.show();
  ASSERT_TRUE(waitUntil([&] { return screen.body() != nullptr; }));
  ProfileBody* body = screen.body();
  // The live status shows on the avatar; the header dots stop at 4 and measure against the goal.
  EXPECT_EQ(body->avatar()->look().status, TrackingCategory::study);
  EXPECT_EQ(body->avatar()->look().focusMode, FocusMode::blocus);
  ASSERT_EQ(body->headerDots().size(), 4);
  EXPECT_DOUBLE_EQ(body->headerDots()[0]->options().progress, 95.0 / 120.0);
  EXPECT_EQ(body->headerDots()[0]->options().title, QStringLiteral("Study"));
  EXPECT_TRUE(body->headerDots()[1]->options().limit);
  ASSERT_EQ(body->cards().size(), 4);
  const auto studyDots = body->cards()[0]->historyDots();
  ASSERT_EQ(studyDots.size(), 7);
  EXPECT_EQ(studyDots[6]->options().title, QStringLiteral("Today"));
  EXPECT_EQ(studyDots[0]->options().title, QStringLiteral("6d ago"));
  EXPECT_TRUE(studyDots[6]->options().level);
  EXPECT_FALSE(studyDots[5]->options().level);  // the level on the latest dot only
  EXPECT_EQ(body->cards()[3]->historyDots()[3]->options().title, QStringLiteral("This week"));
  // The admin bar for a member who is no admin.
  settle();
  ASSERT_TRUE(screen.adminBar()->offersActions());
  EXPECT_EQ(screen.adminBar()->adminButton()->text(), QStringLiteral("Make admin"));

  const QString out = QStringLiteral(PM_GALLERY_OUT);
  QDir().mkpath(out);
  for (const auto& [brightness, name] : {std::pair{Brightness::light, QStringLiteral("light")},
                                         std::pair{Brightness::dark, QStringLiteral("dark")}}) {
    applyTheme(*qApp, brightness);
    auto themed = containerWith(AsyncValue<std::vector<MemberProgress>>::data(figures()), true);
    MemberProfileScreen shot(QStringLiteral("you"), nullptr, themed.get());
    shot.resize(420, 900);
    shot.show();
    ASSERT_TRUE(waitUntil([&] { return shot.body() != nullptr; }));
    settle();
    ASSERT_TRUE(shot.grab().save(out + QStringLiteral("/member_profile_") + name + QStringLiteral(".png")));
  }
  applyTheme(*qApp, Brightness::light);
}

TEST_F(ProfileScreenTest, ErrorMissingAndOwnProfile) {
  auto failing = containerWith(AsyncValue<std::vector<MemberProgress>>::loading(), true);
  MemberProfileScreen broken(QStringLiteral("you"), nullptr, failing.get());
  broken.show();
  ASSERT_TRUE(waitUntil([&] { return broken.findChild<AppErrorWidget*>() != nullptr; }));
  EXPECT_FALSE(broken.adminBar()->offersActions());

  auto c = containerWith(AsyncValue<std::vector<MemberProgress>>::data(figures()), true);
  MemberProfileScreen missing(QStringLiteral("nobody"), nullptr, c.get());
  missing.show();
  ASSERT_TRUE(
      waitUntil([&] { return missing.findChild<QLabel*>(QStringLiteral("memberNotFound")) != nullptr; }));
  settle();
  EXPECT_FALSE(missing.adminBar()->offersActions());

  MemberProfileScreen own(QStringLiteral("me"), nullptr, c.get());
  own.show();
  ASSERT_TRUE(waitUntil([&] { return own.body() != nullptr; }));
  settle();
  EXPECT_FALSE(own.adminBar()->offersActions());
  EXPECT_TRUE(own.body()->cards()[1]->historyDots().isEmpty());  // no screen-time history
}

// Two admins on one server.
class ProfileServerTest : public GroupServerTest {
 protected:
  void SetUp() override {
    GroupServerTest::SetUp();
    ann = signIn("ann@example.com", "Ann");
    bob = signIn("bob@example.com", "Bob");
    cid = signIn("cid@example.com", "Cid");
    group = putGroup(QStringLiteral("grp000000000001"), ann, "ABC234");
    bobMembership = putMember(group, bob.id, false, true);
    cidMembership = putMember(group, cid.id);
  }
  void TearDown() override {
    containers.clear();
    ann = bob = cid = GroupUser{};
    GroupServerTest::TearDown();
  }
  ProviderContainer& containerOf(const GroupUser& user) {
    containers.push_back(std::make_unique<ProviderContainer>(
        std::vector<Override>{pbClientProvider.overrideWithValue(user.pb)}));
    containers.back()->notifier(selectedGroupIdProvider).select(group);
    return *containers.back();
  }

  VirtualTime time;
  GroupUser ann, bob, cid;
  QString group, bobMembership, cidMembership;
  std::vector<std::unique_ptr<ProviderContainer>> containers;
};

TEST_F(ProfileServerTest, MakeAdminThenADemotedAdminsRemovalIsRefusedInTheDialog) {
  ProviderContainer& b = containerOf(bob);
  MemberProfileScreen screen(cid.id, nullptr, &b);
  screen.show();
  AdminActionsBar* bar = screen.adminBar();
  ASSERT_TRUE(waitUntil([&] { return screen.body() && bar->offersActions(); }, 15000));
  EXPECT_EQ(bar->adminButton()->text(), QStringLiteral("Make admin"));
  // Bob's change comes back on his own stream and refreshes his lists once more: that refresh ends before his
  // stream goes down, or it could read Ann's change below.
  bool echoed = false;
  const UnsubscribeFunc probe =
      runSync(bob.pb->collection(QStringLiteral("group_members"))
                  .subscribe(QStringLiteral("*"), [&](const RealtimeEvent& e) {
                    if (e.action == QStringLiteral("update") &&
                        json_read::text(e.record, "id").value_or(QString()) == cidMembership)
                      echoed = true;
                  }));
  bar->adminButton()->click();
  ASSERT_TRUE(waitUntil([&] { return bar->adminButton()->text() == QStringLiteral("Remove admin"); }, 15000));
  EXPECT_EQ(server.record("group_members", s(cidMembership)).value()["is_admin"], true);
  ASSERT_TRUE(waitUntil([&] { return echoed; }, 15000));
  ASSERT_TRUE(waitForBackendCalls());
  runSync(probe());

  // On another device Ann takes Bob's admin role while Bob's realtime stream is down.
  server.dropRealtimeConnections();
  ProviderContainer& a = containerOf(ann);
  runSync(a.notifier(groupActionsProvider).setMemberAdmin(bobMembership, false));
  ASSERT_TRUE(bar->offersActions());

  AdminErrorDialog* shown = nullptr;
  QObject::connect(bar, &AdminActionsBar::errorShown, bar, [&](AdminErrorDialog* d) { shown = d; });
  QObject::connect(bar, &AdminActionsBar::confirmationShown, bar, [](QDialog* d) {
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("removeMemberText"))->text(),
              QStringLiteral("Remove \"Cid\" from the group?"));
    d->findChild<QPushButton*>(QStringLiteral("removeMemberConfirm"))->click();
  });
  bar->removeButton()->click();
  ASSERT_TRUE(waitUntil([&] { return shown != nullptr; }, 15000));
  EXPECT_EQ(shown->windowTitle(), QStringLiteral("Remove member failed"));
  const QString text = shown->text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("membershipId: ") + cidMembership +
                              QStringLiteral("\ngroupId: ") + group + QStringLiteral("\ntargetUserId: ") +
                              cid.id + QStringLiteral("\nisAdmin(before): true\n\nstatus: 4")))
      << text.toStdString();
  EXPECT_TRUE(server.record("group_members", s(cidMembership)));  // nothing removed
  shown->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  EXPECT_TRUE(shown->isVisible());  // the dialog stays open after copying
}

TEST_F(ProfileServerTest, RemovingAMemberGoesBackToTheGroup) {
  AppRouter::Config config;
  config.routes = {
      RouteDef::page(QStringLiteral("/group/:groupId"), QStringLiteral("Group"),
                     {RouteDef::page(QStringLiteral("member/:userId"), QStringLiteral("Member"))})};
  config.initialLocation = QStringLiteral("/group/") + group;
  AppRouter router(config);
  router.push(QStringLiteral("/group/") + group + QStringLiteral("/member/") + cid.id);
  ASSERT_TRUE(router.canPop());

  ProviderContainer& a = containerOf(ann);
  MemberProfileScreen screen(cid.id, &router, &a);
  screen.show();
  AdminActionsBar* bar = screen.adminBar();
  ASSERT_TRUE(waitUntil([&] { return bar->offersActions(); }, 15000));
  QObject::connect(bar, &AdminActionsBar::confirmationShown, bar, [](QDialog* d) {
    d->findChild<QPushButton*>(QStringLiteral("removeMemberConfirm"))->click();
  });
  bar->removeButton()->click();
  ASSERT_TRUE(waitUntil([&] { return router.location() == QStringLiteral("/group/") + group; }, 15000));
  EXPECT_FALSE(server.record("group_members", s(cidMembership)));
}

}  // namespace
}  // namespace pm::test
