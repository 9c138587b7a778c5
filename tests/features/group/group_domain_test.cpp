// Group records, team statistics, the exclusion rule, the group facts and invitation codes.
#include "features/group/domain/group_records.h"
#include "features/group/domain/group_stats.h"
#include "features/group/domain/study_link.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace pm::test {
namespace {

Json memberRecord() {
  Json r = Json::object();
  r["id"] = "mem000000000001";
  r["group_id"] = "grp000000000001";
  r["user_id"] = "usr000000000001";
  return r;
}

TEST(GroupRecords, RequiredFieldsRefuseTheRecordOptionalOnesFallBack) {
  VirtualTime time;
  const GroupMember plain = GroupMember::fromJson(memberRecord());
  EXPECT_EQ(plain.username, QStringLiteral("usr000000000001"));
  EXPECT_EQ(plain.joinedAt, time.clock().now().toLocalTime());
  EXPECT_FALSE(plain.isAdmin || plain.excluded || plain.excludedSince || plain.mood ||
               plain.sessionElapsedSec);
  EXPECT_EQ(plain.initial(), QStringLiteral("U"));

  Json full = memberRecord();
  full["username"] = "ßara";
  full["joined_at"] = "2026-03-29T10:15:00.000";
  full["is_admin"] = nullptr;
  full["excluded"] = true;
  full["excluded_since"] = "";  // the server's empty date
  full["reinstate_votes"] = 2.9;
  full["mood"] = "";
  full["session_elapsed_sec"] = 61.7;
  const GroupMember m = GroupMember::fromJson(full);
  EXPECT_EQ(m.joinedAt, QDateTime(QDate(2026, 3, 29), QTime(10, 15), Qt::LocalTime));
  EXPECT_FALSE(m.isAdmin);
  EXPECT_TRUE(m.excluded);
  EXPECT_FALSE(m.excludedSince);
  EXPECT_EQ(m.reinstateVotes, 2);
  EXPECT_FALSE(m.mood);
  EXPECT_EQ(m.sessionElapsedSec, 61);
  EXPECT_EQ(m.initial(), QStringLiteral("SS"));  // upper case of ß is two letters
  full["username"] = "";
  EXPECT_EQ(GroupMember::fromJson(full).initial(), QStringLiteral("?"));

  // copyWith sets, never clears.
  const GroupMember studying =
      m.copyWith(TrackingCategory::study, FocusMode::blocus, QStringLiteral("calm"), 5);
  EXPECT_EQ(studying.copyWith(std::nullopt).mood, QStringLiteral("calm"));
  EXPECT_EQ(studying.copyWith(std::nullopt).focusMode, FocusMode::blocus);

  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
  };
  const Case broken[] = {
      {"no id", [](Json& r) { r.erase("id"); }},
      {"numeric group id", [](Json& r) { r["group_id"] = 7; }},
      {"null user id", [](Json& r) { r["user_id"] = nullptr; }},
  };
  for (const Case& c : broken) {
    Json r = memberRecord();
    c.spoil(r);
    EXPECT_THROW(GroupMember::fromJson(r), GroupRecordError) << c.what;
  }
  Json group = {{"id", "g"}, {"name", "N"}, {"created_by", "u"}, {"invite_code", "ABC234"}};
  EXPECT_EQ(Group::fromJson(group).inviteCode, QStringLiteral("ABC234"));
  group["invite_code"] = 123456;
  EXPECT_THROW(Group::fromJson(group), GroupRecordError);
  Json rule = {{"id", "r"},
               {"group_id", "g"},
               {"category", "study"},
               {"type", "min_minutes_per_day"},
               {"target_value", 45.9},
               {"period", "day"}};
  EXPECT_EQ(GroupRule::fromJson(rule).targetValue, 45);
  EXPECT_FALSE(GroupRule::fromJson(rule).created);
  rule["created"] = "2026-03-29 10:00:00.000Z";
  EXPECT_EQ(GroupRule::fromJson(rule).created, QDateTime(QDate(2026, 3, 29), QTime(10, 0), Qt::UTC));
  EXPECT_FALSE(GroupRule::fromJson(rule).toJson().contains("id"));
  rule["target_value"] = "45";
  EXPECT_THROW(GroupRule::fromJson(rule), GroupRecordError);
}

TEST(GroupRecords, IsoInstants) {
  const QDateTime utcTen = QDateTime(QDate(2026, 3, 29), QTime(10, 0), Qt::UTC);
  EXPECT_EQ(parseIsoInstant(QStringLiteral("2026-03-29 10:00:00.000Z")), utcTen);
  EXPECT_EQ(parseIsoInstant(QStringLiteral("2026-03-29T12:00:00+02:00")), utcTen);
  EXPECT_EQ(parseIsoInstant(QStringLiteral("2026-03-29T10:00:00.123456Z"))->time().msec(), 123);
  EXPECT_FALSE(parseIsoInstant(QStringLiteral("2026-03-29")));
  EXPECT_FALSE(parseIsoInstant(QStringLiteral("2026-02-30T10:00:00Z")));
  EXPECT_FALSE(parseIsoInstant(QString()));
}

// Goals in force since long before the week that the figures cover.
GroupRule rule(const char* category, const char* period, int target) {
  GroupRule r;
  r.groupId = QStringLiteral("g");
  r.category = QLatin1String(category);
  r.targetValue = target;
  r.period = QLatin1String(period);
  r.created = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
  return r;
}

MemberProgress withStudy(const QString& user, std::array<int, 7> days) {
  MemberProgress p;
  p.member.id = QStringLiteral("m-") + user;
  p.member.userId = user;
  p.studySecondsByDay = days;
  p.studyTodaySeconds = days[6];
  return p;
}

TEST(GroupStats, TeamStreakAndLevelPerKind) {
  MemberProgress screenOnly;
  screenOnly.screenTimeSecondsByDay = {0, 0, 0, 0, 900, 0, 100};
  MemberProgress sporty;
  sporty.sportSecondsByWeek = {0, 3600, 3600, 1800};
  struct Case {
    const char* what;
    GroupRuleKind kind;
    std::vector<MemberProgress> progress;
    int target;
    int streak;
    int xp;
  };
  const Case cases[] = {
      // sums 3600 (= 2 × 30 min) on the last three days: met 3, streak 3, 180 minutes
      {"focus goal met by the team",
       GroupRuleKind::focusPerDay,
       {withStudy("a", {0, 0, 0, 0, 3600, 1800, 1800}), withStudy("b", {0, 0, 0, 0, 0, 1800, 1800})},
       30,
       3,
       300 + 30 + 90},
      // a day with nothing is not met under a limit; 900 s is over 10 min
      {"screen time: empty and over-limit days fail",
       GroupRuleKind::screenTimePerDay,
       {screenOnly},
       10,
       1,
       113},
      {"sport over four weeks", GroupRuleKind::sportPerWeek, {sporty}, 30, 3, 300 + 30 + 75},
      // 1,739 s a day is 28 whole minutes: 196 minutes, 98 points (not 202 minutes of the summed seconds)
      {"minutes are whole per member and day",
       GroupRuleKind::focusPerDay,
       {withStudy("a", {1739, 1739, 1739, 1739, 1739, 1739, 1739})},
       600,
       0,
       98},
      {"no members", GroupRuleKind::focusPerDay, {}, 30, 0, 0},
      {"target of 0 minutes", GroupRuleKind::focusPerDay, {withStudy("a", {9, 9, 9, 9, 9, 9, 9})}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const GroupRuleStats s = GroupRuleStats::from(c.kind, c.progress, c.target);
    EXPECT_EQ(s.streak, c.streak) << c.what;
    EXPECT_EQ(s.level, CategoryLevel::fromXp(c.xp)) << c.what;
  }
}

TEST(GroupStats, OnlyTheFirstGoalOfAKindCounts) {
  const std::vector<MemberProgress> progress{withStudy("a", {3600, 3600, 3600, 3600, 3600, 3600, 3600})};
  const GroupRuleStats easy = GroupRuleStats::from(GroupRuleKind::focusPerDay, progress, 30);
  ASSERT_GT(easy.level.xp, 0);

  const auto b = GroupLevelBreakdown::from(
      progress, {rule("screen_time", "week", 10), rule("study", "day", 30), rule("study", "day", 600)});
  ASSERT_EQ(b.byKind.size(), 1u);
  EXPECT_EQ(b.byKind.at(GroupRuleKind::focusPerDay), easy);
  EXPECT_EQ(b.level, easy.level);
  EXPECT_EQ(GroupLevelBreakdown::from(progress, {}).level, CategoryLevel::atLevel());

  // The glimpse: today's share per goal, clamped, with the kind's level; a target of 0 has no share.
  MemberProgress sleeper = progress[0];
  sleeper.sleepLastNightMinutes = 600;
  const auto g = GroupGlimpse::from(2, {sleeper},
                                    {rule("study", "day", 60), rule("study", "day", 1),
                                     rule("sleep", "day", 240), rule("sport", "week", 0)});
  EXPECT_EQ(g.memberCount, 2);
  EXPECT_EQ(g.fractions, (std::map<GroupRuleKind, double>{{GroupRuleKind::focusPerDay, 0.5},
                                                          {GroupRuleKind::sleepPerDay, 1.0}}));
  EXPECT_EQ(g.levels.size(), 2u);
  EXPECT_EQ(GroupGlimpse::from(0, {}, {rule("study", "day", 60)}), GroupGlimpse{});
}

TEST(GroupStats, ExclusionRule) {
  const auto member = [](const char* user, bool excluded) {
    GroupMember m;
    m.id = QStringLiteral("m-") + QLatin1String(user);
    m.userId = QLatin1String(user);
    m.excluded = excluded;
    return m;
  };
  const std::vector<GroupMember> everyone{member("a", false), member("b", false), member("c", false)};
  const std::vector<GroupRule> hourADay{rule("study", "day", 60)};
  // team goal: 3 × 3600 = 10800 s a day
  const auto below = [](int today, int a, int b) { return std::array<int, 7>{0, 0, 0, 0, a, b, today}; };
  struct Case {
    const char* what;
    std::vector<GroupMember> members;
    std::vector<MemberProgress> progress;
    std::vector<GroupRule> rules;
    ExclusionPlan plan;
  };
  const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
  // A daily hour saved the given number of days before now's date, at the given local hour.
  const auto goalSince = [&](int daysAgo, int hour) {
    GroupRule r = rule("study", "day", 60);
    r.created = QDateTime(now.date().addDays(-daysAgo), QTime(hour, 0)).toUTC();
    return std::vector<GroupRule>{r};
  };
  GroupRule unknownAge = rule("study", "day", 60);
  unknownAge.created.reset();
  const auto joined = [&](const char* user, int daysAgo) {
    GroupMember m = member(user, false);
    m.joinedAt = now.addDays(-daysAgo);
    return m;
  };
  const std::vector<MemberProgress> weekWithoutStudy{withStudy("a", {}), withStudy("b", {}),
                                                     withStudy("c", {})};
  const std::vector<MemberProgress> threeBadDays{
      withStudy("a", below(600, 0, 0)), withStudy("b", below(300, 0, 0)), withStudy("c", below(300, 0, 0))};
  const Case cases[] = {
      {"three days below: the first of the weakest goes",
       everyone,
       threeBadDays,
       hourADay,
       {{}, QStringLiteral("m-b")}},
      {"no daily study goal",
       everyone,
       threeBadDays,
       {rule("study", "week", 60), rule("sleep", "day", 60)},
       {}},
      {"only two days below",
       everyone,
       {withStudy("a", below(0, 10800, 0)), withStudy("b", below(0, 0, 0)), withStudy("c", below(0, 0, 0))},
       hourADay,
       {}},
      {"goal met today",
       everyone,
       {withStudy("a", below(10800, 0, 0)), withStudy("b", below(0, 0, 0)), withStudy("c", below(0, 0, 0))},
       hourADay,
       {}},
      {"an excluded member back on target returns, and nobody else goes",
       {member("a", false), member("b", true), member("c", true)},
       {withStudy("a", below(0, 0, 0)), withStudy("b", below(3600, 0, 0)), withStudy("c", below(3599, 0, 0))},
       hourADay,
       {{QStringLiteral("m-b")}, std::nullopt}},
      {"the first goal of the kind sets the target",
       everyone,
       {withStudy("a", below(10800, 0, 0)), withStudy("b", below(0, 0, 0)), withStudy("c", below(0, 0, 0))},
       {rule("study", "day", 60 * 24), rule("study", "day", 60)},
       {{}, QStringLiteral("m-b")}},
      {"no figures", everyone, {}, hourADay, {}},
      // Days before the goal existed were not missed; the day it was saved is not held against the group.
      {"a goal saved today, after a week without study", everyone, weekWithoutStudy, goalSince(0, 23), {}},
      {"a goal saved two days ago", everyone, threeBadDays, goalSince(2, 0), {}},
      {"a goal saved three days ago", everyone, threeBadDays, goalSince(3, 23), {{}, QStringLiteral("m-b")}},
      {"a goal stamped in the future by a clock that runs ahead",
       everyone,
       weekWithoutStudy,
       goalSince(-1, 1),
       {}},
      {"a goal of unknown age counts from the first membership",
       {joined("a", 3), joined("b", 2), joined("c", 1)},
       threeBadDays,
       {unknownAge},
       {{}, QStringLiteral("m-b")}},
      {"a goal of unknown age in a group started two days ago",
       {joined("a", 2), joined("b", 2)},
       threeBadDays,
       {unknownAge},
       {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(planExclusions(c.members, c.progress, c.rules, now), c.plan) << c.what;
}

TEST(GroupFacts, CommonLevelAndExclusion) {
  GroupLevelsInfo info;
  info.levelByGroup = {{"g3", CategoryLevel::fromXp(400)},
                       {"g5", CategoryLevel::fromXp(1600)},
                       {"g5b", CategoryLevel::fromXp(1700)},
                       {"solo", CategoryLevel::fromXp(9000)}};
  info.membersByGroup = {
      {"g3", {"me", "x", "y"}}, {"g5", {"me", "x"}}, {"g5b", {"me", "x"}}, {"solo", {"me"}}};
  info.excludedByGroup = {{"g3", {"x"}}, {"g5", {}}, {"g5b", {"me"}}, {"solo", {}}};
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> xp;  // of the level found
    bool excluded;
  };
  const Case cases[] = {
      {"me", "x", 1600, true},  // level 5 twice: the first stays; x excluded in one shared group suffices
      {"x", "me", 1600, true},
      {"me", "y", 400, false},
      {"x", "nobody", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto level = info.maxCommonLevel(QLatin1String(c.a), QLatin1String(c.b));
    EXPECT_EQ(level ? std::optional<int>(level->xp) : std::nullopt, c.xp) << c.a << " " << c.b;
    EXPECT_EQ(info.excludedInCommon(QLatin1String(c.a), QLatin1String(c.b)), c.excluded) << c.a << " " << c.b;
  }
  EXPECT_FALSE(GroupLevelsInfo{}.maxCommonLevel(QStringLiteral("me"), QStringLiteral("x")));
}

TEST(InviteCodes, OnlySixAlphabetCharactersPass) {
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"  abc234 \n", QStringLiteral("ABC234")},
      {"ABCDE", std::nullopt},
      {"ABCDEFG", std::nullopt},
      {"ABCDE1", std::nullopt},  // 1, 0, I and O are not in the alphabet
      {"ABCDEO", std::nullopt},
      {"AB\"||1", std::nullopt},
      {"ABCDÉ2", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [code, expected] : cases)
    EXPECT_EQ(normalizedInviteCode(QString::fromUtf8(code)), expected) << code;
  for (int i = 0; i < 50; ++i) {
    const QString code = generateInviteCode();
    EXPECT_EQ(normalizedInviteCode(code), code);
  }
}

TEST(StudyLinks, RecordAndEnds) {
  const StudyLink odd = StudyLink::fromRecord({{"from_user", 5}}, QStringLiteral("l1"));
  EXPECT_EQ(odd, (StudyLink{QStringLiteral("l1"), QString(), QString()}));
  const StudyLink link = StudyLink::fromRecord({{"from_user", "a"}, {"to_user", "b"}}, QStringLiteral("l2"));
  EXPECT_TRUE(link.connects(QStringLiteral("b"), QStringLiteral("a")));
  EXPECT_FALSE(link.connects(QStringLiteral("a"), QStringLiteral("c")));
  EXPECT_TRUE(link.touches(QStringLiteral("b")));
}

}  // namespace
}  // namespace pm::test
