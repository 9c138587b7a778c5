// The group repository against the development server.
#include "core/services/pocketbase/pocketbase.h"
#include "core/utils/error.h"
#include "group_server_fixture.h"

namespace pm::test {
namespace {

const QString kPublic = QStringLiteral("public000000001");

bool isMember(const devserver::Json& r, const QString& group, const QString& user) {
  return r.value("group_id", "") == s(group) && r.value("user_id", "") == s(user);
}

class GroupRepositoryTest : public GroupServerTest {
 protected:
  void SetUp() override {
    GroupServerTest::SetUp();
    if (!server.record("groups", s(kPublic)))
      server.putRecord(
          "groups",
          {{"id", s(kPublic)}, {"name", "Everyone"}, {"created_by", ""}, {"invite_code", "PUBLC2"}});
  }
};

TEST_F(GroupRepositoryTest, SignedOutEveryCallAnswersWithoutARequest) {
  const auto repo = guest().repo;
  server.resetCounters();
  EXPECT_FALSE(runSync(repo->amMember(kPublic)));
  EXPECT_FALSE(runSync(repo->findByCode(QStringLiteral("PUBLC2"))));
  EXPECT_TRUE(runSync(repo->fetchMyGroups()).empty());
  EXPECT_TRUE(runSync(repo->fetchMembers(kPublic)).empty());
  EXPECT_TRUE(runSync(repo->fetchStudyingMembers()).empty());
  EXPECT_TRUE(runSync(repo->fetchRules(kPublic)).empty());
  EXPECT_EQ(runSync(repo->fetchGroupGlimpse(kPublic)), GroupGlimpse{});
  EXPECT_EQ(runSync(repo->fetchGroupLevelsInfo()), GroupLevelsInfo{});
  EXPECT_FALSE(runSync(repo->joinById(kPublic, QStringLiteral("PUBLC2"))));
  runSync(repo->joinPublicGroup());
  runSync(repo->upsertRule(GroupRule{{}, kPublic, QStringLiteral("study"), {}, 30, QStringLiteral("day")}));
  runSync(repo->deleteRule(QStringLiteral("r")));
  runSync(repo->leaveGroup(kPublic));
  runSync(repo->deleteGroup(kPublic));
  runSync(repo->excludeMember(QStringLiteral("m")));
  runSync(repo->reinstateMember(QStringLiteral("m")));
  for (auto call :
       {std::function<Task<>()>([&] { return repo->removeMember(QStringLiteral("m")); }),
        std::function<Task<>()>([&] { return repo->setMemberAdmin(QStringLiteral("m"), true); })}) {
    try {
      runSync(call());
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Not authenticated"));
    }
  }
  EXPECT_THROW(runSync(repo->createGroup(QStringLiteral("x"))), Error);
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(GroupRepositoryTest, CreateFindJoinAndLeave) {
  const GroupUser ann = signIn("ann@example.com", "Ann");
  const GroupUser bob = signIn("bob.b@example.com", "");
  const Group g = runSync(ann.repo->createGroup(QStringLiteral("Night owls")));
  EXPECT_EQ(g.createdBy, ann.id);
  EXPECT_EQ(normalizedInviteCode(g.inviteCode), g.inviteCode);
  EXPECT_EQ(count("group_members",
                  [&](const auto& r) { return isMember(r, g.id, ann.id) && r.value("is_admin", false); }),
            1);

  // Codes: trimmed and upper-cased; a text that cannot be a code costs no request.
  QString lower = QStringLiteral("  ") + g.inviteCode.toLower() + QStringLiteral("\t");
  EXPECT_EQ(runSync(bob.repo->findByCode(lower)), g);
  server.resetCounters();
  for (const char* bad : {"AB", "ABCDE1", "\" || \"\"=\""})
    EXPECT_FALSE(runSync(bob.repo->findByCode(QLatin1String(bad)))) << bad;
  EXPECT_EQ(server.requestCount(), 0);

  ASSERT_TRUE(runSync(bob.repo->joinById(g.id, g.inviteCode)));
  ASSERT_TRUE(runSync(bob.repo->joinById(g.id, g.inviteCode)));  // already a member: nothing new
  runSync(bob.repo->joinPublicGroup());
  runSync(bob.repo->joinPublicGroup());
  EXPECT_EQ(count("group_members", [&](const auto& r) { return r.value("user_id", "") == s(bob.id); }), 2);
  EXPECT_TRUE(runSync(bob.repo->amMember(g.id)));
  EXPECT_EQ(runSync(bob.repo->fetchMyGroups()).size(), 2u);

  // Names: the user's name, else the e-mail before "@", else the user id; a broken record is skipped.
  putMember(g.id, QStringLiteral("ghost0000000001"));
  server.putRecord("group_members", {{"id", "broken000000001"}, {"group_id", s(g.id)}, {"user_id", 42}});
  server.putRecord("user_stats", {{"user", s(bob.id)}, {"study_mode", "blocus"}});
  LogCapture log;
  const auto members = runSync(bob.repo->fetchMembers(g.id));  // e-mail addresses show to their owner only
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].username, QStringLiteral("Ann"));
  EXPECT_TRUE(members[0].isAdmin);
  EXPECT_EQ(members[1].username, QStringLiteral("bob.b"));
  EXPECT_EQ(members[1].focusMode, FocusMode::blocus);
  EXPECT_EQ(members[2].username, QStringLiteral("ghost0000000001"));
  EXPECT_EQ(log.lines().filter(QStringLiteral("[group] skip group_members broken000000001")).size(), 1);

  // One of two leaving keeps the group; the last one takes it along. The public group always stays.
  server.removeRecord("group_members", "broken000000001");
  for (const auto& r : server.records("group_members"))
    if (r.value("user_id", "") == "ghost0000000001")
      server.removeRecord("group_members", r["id"].get<std::string>());
  runSync(bob.repo->leaveGroup(g.id));
  EXPECT_TRUE(server.record("groups", s(g.id)));
  EXPECT_FALSE(runSync(bob.repo->amMember(g.id)));
  runSync(ann.repo->leaveGroup(g.id));
  EXPECT_FALSE(server.record("groups", s(g.id)));
  runSync(bob.repo->leaveGroup(kPublic));
  EXPECT_TRUE(server.record("groups", s(kPublic)));
  EXPECT_EQ(count("group_members"), 0);
}

TEST_F(GroupRepositoryTest, WritesThatFailReachTheCaller) {
  const GroupUser ann = signIn("ann@example.com", "Ann");
  LogCapture log;
  devserver::DevServer::Fault refused;
  refused.status = 400;
  server.setFault("POST", "/api/collections/group_members/records", refused);
  EXPECT_THROW(runSync(ann.repo->createGroup(QStringLiteral("Lonely"))), ClientResponseError);
  EXPECT_EQ(count("groups", [](const auto& r) { return r.value("name", "") == "Lonely"; }), 0);
  EXPECT_FALSE(runSync(ann.repo->joinById(kPublic, {})));
  EXPECT_TRUE(log.contains(QStringLiteral("[group] joinById error: ")));
  runSync(ann.repo->joinPublicGroup());  // never fails
  EXPECT_TRUE(log.contains(QStringLiteral("[group] joinPublicGroup error: ")));
  server.clearFaults();

  // Goals: one per category and period, updated in place; a deleted goal is gone quietly.
  const Group mine = runSync(ann.repo->createGroup(QStringLiteral("Mine")));
  const GroupRule study{
      {}, mine.id, QStringLiteral("study"), QStringLiteral("min_minutes_per_day"), 30, QStringLiteral("day")};
  runSync(ann.repo->upsertRule(study));
  GroupRule more = study;
  more.targetValue = 45;
  runSync(ann.repo->upsertRule(more));
  auto rules = runSync(ann.repo->fetchRules(mine.id));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].targetValue, 45);
  log.clear();
  runSync(ann.repo->deleteRule(rules[0].id));
  runSync(ann.repo->deleteRule(rules[0].id));
  EXPECT_TRUE(log.lines().isEmpty());

  devserver::DevServer::Fault broken;
  broken.status = 500;
  server.setFault("*", "/api/collections/group_rules/**", broken);
  EXPECT_THROW(runSync(ann.repo->upsertRule(study)), ClientResponseError);
  EXPECT_THROW(runSync(ann.repo->deleteRule(QStringLiteral("someid"))), ClientResponseError);
  EXPECT_TRUE(log.contains(QStringLiteral("[group] upsertRule error: ")));
  EXPECT_TRUE(log.contains(QStringLiteral("[group] deleteRule error: ")));
  EXPECT_TRUE(runSync(ann.repo->fetchRules(mine.id)).empty());
  EXPECT_TRUE(log.contains(QStringLiteral("[group] fetchRules error: ")));

  // Leaving that fails is no success: logged, then thrown; the membership and the group stay.
  server.setFault("DELETE", "/api/collections/group_members/**", broken);
  EXPECT_THROW(runSync(ann.repo->leaveGroup(mine.id)), ClientResponseError);
  EXPECT_TRUE(log.contains(QStringLiteral("[group] leaveGroup error: ")));
  server.clearFaults();
  EXPECT_TRUE(runSync(ann.repo->amMember(mine.id)));
  EXPECT_TRUE(server.record("groups", s(mine.id)));
}

TEST_F(GroupRepositoryTest, ExcludeAndReinstate) {
  const GroupUser ann = signIn("ann@example.com", "Ann");
  const QString g = putGroup(QStringLiteral("grp000000000001"), ann, "ABC234");
  const QString bob = putMember(g, QStringLiteral("bob000000000001"));
  runSync(ann.repo->excludeMember(bob));
  Json r = *server.record("group_members", s(bob));
  EXPECT_EQ(r["excluded"], true);
  EXPECT_TRUE(parseIsoInstant(q(r["excluded_since"].get<std::string>())));
  EXPECT_EQ(r["reinstate_votes"], 0);
  EXPECT_TRUE(runSync(ann.repo->fetchMembers(g))[1].excluded);
  runSync(ann.repo->reinstateMember(bob));
  r = *server.record("group_members", s(bob));
  EXPECT_EQ(r["excluded"], false);
  EXPECT_FALSE(runSync(ann.repo->fetchMembers(g))[1].excludedSince);
}

TEST_F(GroupRepositoryTest, StudyingMembers) {
  VirtualTime time;
  const qint64 now = time.clock().nowSecs();
  const GroupUser me = signIn("me@example.com", "Me");
  const QString g1 = putGroup(QStringLiteral("grp000000000001"), me, "ABC234");
  const QString g2 = putGroup(QStringLiteral("grp000000000002"), me, "ABC235");
  struct Case {
    const char* user;
    qint64 publishedAgo;
    Json elapsed;
    const char* mood;
    std::optional<int> listedWith;
  };
  const Case cases[] = {
      {"twelvehours0001", 43'200, 100, "", 43'300}, {"twelvehours0002", 43'201, 100, "", std::nullopt},
      {"future000000001", -50, 10, "focused", 10},  {"hugeelapsed0001", 0, 9e9, "", 43'200},
      {"noelapsed000001", 5, nullptr, "", 5},
  };
  for (const Case& c : cases) {
    putMember(g1, QLatin1String(c.user));
    server.putRecord("timer_state", {{"user", c.user},
                                     {"status", "running"},
                                     {"published_at_epoch", now - c.publishedAgo},
                                     {"elapsed_seconds", c.elapsed},
                                     {"mood", c.mood}});
  }
  putMember(g2, QStringLiteral("twelvehours0001"));  // in both groups, listed once
  putMember(g2, QStringLiteral("idle00000000001"));
  server.putRecord("timer_state",
                   {{"user", "idle00000000001"}, {"status", "paused"}, {"published_at_epoch", now}});
  server.putRecord("timer_state", {{"user", s(me.id)}, {"status", "running"}, {"published_at_epoch", now}});

  const auto studying = runSync(me.repo->fetchStudyingMembers());
  std::map<QString, GroupMember> byUser;
  for (const GroupMember& m : studying) byUser[m.userId] = m;
  EXPECT_EQ(byUser.size(), studying.size());
  for (const Case& c : cases) {
    const auto it = byUser.find(QLatin1String(c.user));
    ASSERT_EQ(it != byUser.end(), c.listedWith.has_value()) << c.user;
    if (it == byUser.end()) continue;
    EXPECT_EQ(it->second.sessionElapsedSec, c.listedWith) << c.user;
    EXPECT_EQ(it->second.activeStatus, TrackingCategory::study);
    EXPECT_EQ(it->second.mood, *c.mood ? std::optional<QString>(QLatin1String(c.mood)) : std::nullopt);
  }
  EXPECT_EQ(studying.size(), 4u);
}

TEST_F(GroupRepositoryTest, FiguresGlimpseAndGroupFacts) {
  VirtualTime time;
  time.clock().setNow(QDateTime(QDate(2026, 3, 30), QTime(12, 0), Qt::LocalTime));
  const GroupUser ann = signIn("ann@example.com", "Ann");
  const GroupUser bob = signIn("bob@example.com", "Bob");
  const QString g = putGroup(QStringLiteral("grp000000000001"), ann, "ABC234");
  putMember(g, bob.id);
  putMember(kPublic, ann.id);
  putMember(kPublic, bob.id, true);
  const auto started = [](int day, int hour) {
    return s(
        QDateTime(QDate(2026, 3, day), QTime(hour, 0), Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs));
  };
  const std::string b = s(bob.id);
  server.putRecord("sessions", {{"user", b},
                                {"completed", true},
                                {"started_at", started(30, 9)},
                                {"duration", 1800},
                                {"category", "study"},
                                {"mode", "chrono"}});
  // Sunday 29 March has 23 hours: its session still lands on its own day.
  server.putRecord("sessions", {{"user", b},
                                {"completed", true},
                                {"started_at", started(29, 12)},
                                {"duration", 1200},
                                {"category", "study"},
                                {"mode", "chrono"}});
  server.putRecord("sessions", {{"user", b},
                                {"completed", false},
                                {"started_at", started(30, 10)},
                                {"duration", 999},
                                {"category", "study"},
                                {"mode", "chrono"}});
  server.putRecord("sessions", {{"user", b},
                                {"completed", true},
                                {"started_at", started(29, 9)},
                                {"duration", 600},
                                {"category", "sport"},
                                {"mode", "chrono"}});
  server.putRecord("sessions", {{"user", b},
                                {"completed", true},
                                {"started_at", started(30, 8)},
                                {"duration", 300},
                                {"category", "study"},
                                {"mode", "sport:run"}});
  server.putRecord("sessions", {{"user", s(ann.id)},
                                {"completed", true},
                                {"started_at", started(30, 9)},
                                {"duration", 7200},
                                {"category", "study"},
                                {"mode", "chrono"}});
  server.putRecord("screen_time_daily", {{"user", b}, {"date", "2026-03-30"}, {"total_seconds", 420}});
  server.putRecord(
      "user_stats",
      {{"user", b}, {"study_xp", 150.5}, {"sleep_xp", 100}, {"sport_xp", 0}, {"screen_time_xp", 49.4}});
  server.putRecord("user_stats", {{"user", s(ann.id)}, {"study_xp", 100}});

  GroupMember member;
  member.userId = bob.id;
  const MemberProgress p = runSync(ann.repo->fetchMemberProgress(member));
  EXPECT_EQ(p.studyTodaySeconds, 1800);
  EXPECT_EQ(p.studySecondsByDay, (std::array<int, 7>{0, 0, 0, 0, 0, 1200, 1800}));
  EXPECT_EQ(p.sportSecondsByWeek, (std::array<int, 4>{0, 0, 600, 300}));
  EXPECT_EQ(p.screenTimeTodaySeconds, 420);
  EXPECT_EQ(p.xpByCategory.at(TrackingCategory::study), 151);

  server.putRecord("group_rules", {{"group_id", s(g)},
                                   {"category", "study"},
                                   {"type", "min_minutes_per_day"},
                                   {"target_value", 120},
                                   {"period", "day"}});
  const GroupGlimpse glimpse = runSync(ann.repo->fetchGroupGlimpse(g));
  EXPECT_EQ(glimpse.memberCount, 2);
  EXPECT_DOUBLE_EQ(glimpse.fractions.at(GroupRuleKind::focusPerDay), (7200.0 + 1800.0) / (120 * 60 * 2));
  EXPECT_EQ(glimpse.levels.size(), 1u);

  const GroupLevelsInfo info = runSync(ann.repo->fetchGroupLevelsInfo());
  EXPECT_EQ(info.levelByGroup.size(), 2u);
  EXPECT_EQ(info.maxCommonLevel(ann.id, bob.id), CategoryLevel::fromXp(151 + 100 + 49 + 100));
  EXPECT_TRUE(info.excludedInCommon(ann.id, bob.id));
  for (const auto& [group, level] : info.levelByGroup) {
    if (group == kPublic) {
      EXPECT_EQ(level, CategoryLevel::atLevel());
    }
  }
}

}  // namespace
}  // namespace pm::test
