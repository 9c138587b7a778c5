// The group views' rules as tables: the progress bar (with the screen-time limit), the goal detail, the
// sheets' checks and save plan, and the screen's choices.
#include "features/group/presentation/goal_detail_model.h"
#include "features/group/presentation/group_screen_model.h"
#include "features/group/presentation/group_sheet_model.h"
#include "features/group/presentation/stacked_bar_geometry.h"

#include <gtest/gtest.h>

namespace pm::test {
namespace {

MemberProgress member(const QString& id, int study = 0, int screen = 0, bool excluded = false) {
  MemberProgress p;
  p.member.id = QStringLiteral("m_") + id;
  p.member.userId = id;
  p.member.groupId = QStringLiteral("grp");
  p.member.username = id;
  p.member.excluded = excluded;
  p.studyTodaySeconds = study;
  p.studySecondsByDay.back() = study;
  p.screenTimeTodaySeconds = screen;
  p.screenTimeSecondsByDay.back() = screen;
  return p;
}

QStringList idsOf(const StackedBarModel& m, const std::vector<int>& indexes) {
  QStringList out;
  for (int i : indexes) out << m.sorted[size_t(i)].member.userId;
  return out;
}

TEST(StackedBar, GoalsAndTheScreenTimeLimit) {
  struct Case {
    const char* name;
    GroupRuleKind kind;
    int target;  // minutes per member
    std::vector<MemberProgress> members;
    QStringList order;
    std::vector<bool> met;
    QStringList behind;
    const char* headline;
  };
  const auto study = GroupRuleKind::focusPerDay;
  const auto screen = GroupRuleKind::screenTimePerDay;
  const Case cases[] = {
      {"goal: met at or above the target; behind from the lowest up",
       study,
       60,
       {member("a", 1800), member("b", 3600), member("c", 0), member("d", 5400)},
       {"d", "b", "a", "c"},
       {true, true, false, false},
       {"c", "a"},
       "1h 30m to go · 2 behind"},
      {"limit: within it from 1 s up; over it farthest first; nobody counted is neither",
       screen,
       60,
       {member("a", 0, 1800), member("b", 0, 3600), member("c", 0, 0), member("d", 0, 7200),
        member("e", 0, 4000)},
       {"d", "e", "b", "a", "c"},
       {false, false, true, true, false},
       {"d", "e"},
       "1h 6m over · 2 over the limit"},
      {"limit: everyone within it",
       screen,
       60,
       {member("a", 0, 60), member("b", 0, 3599)},
       {"b", "a"},
       {true, true},
       {},
       "0m over · 0 over the limit"},
      {"target 0: nothing met, everyone behind with nothing to go",
       study,
       0,
       {member("a", 100), member("b", 50)},
       {"a", "b"},
       {false, false},
       {"b", "a"},
       "0m to go · 2 behind"},
      {"no limit: nobody is over it",
       screen,
       0,
       {member("a", 0, 100)},
       {"a"},
       {false},
       {},
       "0m over · 0 over the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StackedBarModel m = stackedBarModel(c.kind, c.members, c.target);
    QStringList order;
    for (const MemberProgress& p : m.sorted) order << p.member.userId;
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(m.met, c.met);
    const RemainderList r = remainderList(c.kind, m);
    EXPECT_EQ(idsOf(m, r.indexes), c.behind);
    EXPECT_EQ(r.headline, QString::fromUtf8(c.headline));
  }
}

TEST(StackedBar, FractionsPercentagesAndOpacities) {
  // 150 % of the target and 15 times it: the bubble reads 150 % and 999 %, the bar is at most full.
  const StackedBarModel m =
      stackedBarModel(GroupRuleKind::focusPerDay, {member("a", 5400), member("b", 54000)}, 60);
  EXPECT_DOUBLE_EQ(m.fractions[0], 1.0);
  EXPECT_DOUBLE_EQ(m.fractions[1], 5400.0 / 7200);
  EXPECT_EQ(memberPercent(5400, 3600), 150);
  EXPECT_EQ(memberPercent(54000, 3600), 999);
  EXPECT_EQ(memberPercent(18, 3600), 1);  // 0.5 % rounds away from zero
  EXPECT_EQ(memberPercent(100, 0), 0);
  // A single member: full opacity met or not; ten behind fall evenly from 1 to 0.5.
  EXPECT_DOUBLE_EQ(segmentOpacity(0, 1, false), 1);
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(segmentOpacity(i, 10, false), 1 - 0.5 * i / 9, 1e-12);
  EXPECT_DOUBLE_EQ(segmentOpacity(9, 10, true), 1);
  // A target of 0: every fraction 0.
  const StackedBarModel none = stackedBarModel(GroupRuleKind::focusPerDay, {member("a", 100)}, 0);
  EXPECT_EQ(none.fractions, std::vector<double>{0});
  // Six behind: four rows and "+2 more behind".
  std::vector<MemberProgress> six;
  for (int i = 0; i < 6; ++i) six.push_back(member(QString::number(i), i * 60));
  const RemainderList r =
      remainderList(GroupRuleKind::focusPerDay, stackedBarModel(GroupRuleKind::focusPerDay, six, 60));
  EXPECT_EQ(r.more, 2);
  EXPECT_EQ(r.moreLine, QStringLiteral("+2 more behind"));
  std::vector<MemberProgress> over;
  for (int i = 0; i < 5; ++i) over.push_back(member(QString::number(i), 0, 4000 + i));
  EXPECT_EQ(remainderList(GroupRuleKind::screenTimePerDay,
                          stackedBarModel(GroupRuleKind::screenTimePerDay, over, 60))
                .moreLine,
            QStringLiteral("+1 more over the limit"));
}

TEST(StackedBar, SegmentsHitsAndAnchors) {
  const std::vector<double> f{0.5, 0.25, 0.0, 0.001};
  // Widths at t = 1 on 200 px; the last is under a pixel and takes no room.
  EXPECT_EQ(segmentWidths(f, 200, 1), (std::vector<double>{100, 50, 0, 0}));
  EXPECT_EQ(segmentWidths(f, 200, 0.5), (std::vector<double>{50, 25, 0, 0}));
  EXPECT_EQ(separatorCentres({100, 50, 0, 0}), std::vector<double>{100});
  EXPECT_EQ(separatorCentres({100, 0, 50, 30}), (std::vector<double>{100, 150}));
  struct Hit {
    double x;
    BarHover hover;
  };
  for (const Hit& h :
       {Hit{0, BarHover::member(0)}, Hit{100, BarHover::member(0)}, Hit{100.5, BarHover::member(1)},
        Hit{150, BarHover::member(1)}, Hit{150.1, BarHover::member(3)}, Hit{150.3, BarHover::remainder()},
        Hit{151, BarHover::remainder()}, Hit{199, BarHover::remainder()}}) {
    EXPECT_EQ(barHoverAt(f, 200, h.x), h.hover) << h.x;
  }
  // Target 0: every hit is none (at the left edge) or the remainder.
  EXPECT_EQ(barHoverAt({0, 0}, 200, 0), BarHover{});
  EXPECT_EQ(barHoverAt({0, 0}, 200, 10), BarHover::remainder());
  EXPECT_DOUBLE_EQ(memberAnchor(f, 0, 200), 50);
  EXPECT_DOUBLE_EQ(memberAnchor(f, 1, 200), 125);
  EXPECT_NEAR(remainderAnchor(f, 200), (0.751 + 1) / 2 * 200, 1e-9);
  EXPECT_DOUBLE_EQ(remainderAnchor({0.7, 0.6}, 200), 200);
  EXPECT_DOUBLE_EQ(bubbleLeft(50, 120, 800), 0);
  EXPECT_DOUBLE_EQ(bubbleLeft(400, 120, 800), 340);
  EXPECT_DOUBLE_EQ(bubbleLeft(790, 120, 800), 680);
  EXPECT_DOUBLE_EQ(bubbleLeft(100, 900, 800), 0);
}

// ---- goal detail ----

GroupRule goal(const QString& category, int minutes, const QString& period = QStringLiteral("day")) {
  GroupRule r;
  r.id = QStringLiteral("r_") + category;
  r.groupId = QStringLiteral("grp");
  r.category = category;
  r.period = period;
  r.targetValue = minutes;
  return r;
}

QStringList rankedIds(const std::vector<LeaderboardEntry>& rows) {
  QStringList out;
  for (const LeaderboardEntry& r : rows) out << r.entry.member.userId;
  return out;
}

TEST(GoalDetail, PeriodsRankingAndLiveBadges) {
  MemberProgress a = member("a", 3600, 600);
  a.studySecondsByDay = {100, 200, 300, 400, 500, 600, 3600};
  MemberProgress b = member("b", 1800, 7200);
  b.studySecondsByDay = {900, 0, 0, 0, 0, 4000, 1800};
  MemberProgress c = member("c", 7200, 60, true);  // excluded
  const std::vector<MemberProgress> list{a, b, c};
  const MemberStatusOf status = [](const QString& id) -> std::optional<TrackingCategory> {
    if (id == QStringLiteral("b")) return TrackingCategory::study;
    return std::nullopt;
  };
  const auto study = GroupRuleKind::focusPerDay;
  const GroupRule g = goal(QStringLiteral("study"), 60);
  struct Case {
    const char* name;
    DetailPeriod period;
    QStringList order;
    std::vector<qint64> seconds;
    int multiplier;
    bool badges;
    QString label;
  };
  const Case cases[] = {
      {"today", {}, {"a", "b", "c"}, {3600, 1800, 7200}, 1, true, "Today"},
      {"latest selected is today", {false, 6}, {"a", "b", "c"}, {3600, 1800, 7200}, 1, true, "Today"},
      {"an older day: its buckets, no badges",
       {false, 5},
       {"b", "a", "c"},
       {4000, 600, 0},
       1,
       false,
       "Yesterday"},
      {"week total",
       {true, std::nullopt},
       {"b", "a", "c"},
       {6700, 5700, 7200},
       7,
       false,
       "This week's total"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto rows = leaderboard(study, g, list, k.period, status, QStringLiteral("a"));
    EXPECT_EQ(rankedIds(rows), k.order);
    std::vector<qint64> seconds;
    for (const auto& r : rows) seconds.push_back(r.seconds);
    EXPECT_EQ(seconds, k.seconds);
    EXPECT_EQ(rows[0].multiplier, k.multiplier);
    EXPECT_EQ(rows[0].rank, 1);
    EXPECT_TRUE(rows[size_t(k.order.indexOf(QStringLiteral("a")))].own);
    const auto& bRow = rows[size_t(k.order.indexOf(QStringLiteral("b")))];
    EXPECT_EQ(bRow.liveStatus.has_value(), k.badges);
    EXPECT_EQ(periodLabel(study, k.period, historyLabels(7, study)), k.label);
  }
  // The week total against seven times the target; row fractions are not limited.
  const auto week = leaderboard(study, g, list, {true, std::nullopt}, status, std::nullopt);
  EXPECT_DOUBLE_EQ(week[0].fraction, 6700.0 / (3600 * 7));
  EXPECT_DOUBLE_EQ(leaderboard(study, g, list, {}, status, std::nullopt)[0].fraction, 1.0);
  EXPECT_DOUBLE_EQ(
      leaderboard(study, goal(QStringLiteral("study"), 10), list, {}, status, std::nullopt)[0].fraction, 6.0);

  // Screen time ranks the least first, excluded last, also on an older day.
  const auto screen = GroupRuleKind::screenTimePerDay;
  EXPECT_EQ(
      rankedIds(leaderboard(screen, goal(QStringLiteral("screen_time"), 60), list, {}, status, std::nullopt)),
      (QStringList{"a", "b", "c"}));
  EXPECT_EQ(rankedIds(leaderboard(screen, goal(QStringLiteral("screen_time"), 60), list, {false, 2}, status,
                                  std::nullopt)),
            (QStringList{"a", "b", "c"}));
  EXPECT_EQ(leaderboardFigure(0), QStringLiteral("--"));
  EXPECT_EQ(leaderboardFigure(3660), QStringLiteral("1h 1m"));
  EXPECT_EQ(memberProfilePath(b.member, QStringLiteral("a")), QStringLiteral("/home/group/grp/member/b"));
  EXPECT_EQ(memberProfilePath(a.member, QStringLiteral("a")), std::nullopt);
}

TEST(GoalDetail, HistoryDotsAndAccent) {
  MemberProgress a = member("a");
  a.sleepMinutesByNight = {480, 0, 0, 0, 0, 0, 600};
  a.sleepLastNightMinutes = 600;
  MemberProgress b = member("b");
  b.sleepMinutesByNight = {480, 0, 0, 0, 0, 0, 0};
  const auto sleep = GroupRuleKind::sleepPerDay;
  // Sleep buckets are minutes times 60; fractions are held to 2.
  const auto f = historyFractions(sleep, goal(QStringLiteral("sleep"), 240), {a, b});
  ASSERT_EQ(f.size(), 7u);
  EXPECT_DOUBLE_EQ(f[0], 2.0);
  EXPECT_DOUBLE_EQ(f[6], 600.0 / 480);
  EXPECT_EQ(historyLabels(7, sleep).back(), QStringLiteral("Tonight"));
  EXPECT_EQ(historyLabels(7, sleep).front(), QStringLiteral("6 nights ago"));
  EXPECT_EQ(memberSeconds(a, sleep, {}, 7), 36000);
  // A target of 0 or no members: no dots, and an empty label in the daily view.
  EXPECT_TRUE(historyFractions(sleep, goal(QStringLiteral("sleep"), 0), {a}).empty());
  EXPECT_TRUE(historyFractions(sleep, goal(QStringLiteral("sleep"), 60), {}).empty());
  EXPECT_EQ(periodLabel(sleep, {}, {}), QString());
  // Sport: weeks, no week total.
  EXPECT_FALSE(hasWeekTotal(GroupRuleKind::sportPerWeek));
  EXPECT_EQ(periodLabel(GroupRuleKind::sportPerWeek, {true, std::nullopt},
                        historyLabels(4, GroupRuleKind::sportPerWeek)),
            QStringLiteral("This week"));
  EXPECT_EQ(ringedDot(GroupRuleKind::focusPerDay, {true, std::nullopt}, 7), std::nullopt);
  EXPECT_EQ(ringedDot(GroupRuleKind::focusPerDay, {}, 7), 6);
  // Accent: the limit colour of the group's screen time; the category colour otherwise.
  EXPECT_EQ(sectionAccent(GroupRuleKind::screenTimePerDay, goal(QStringLiteral("screen_time"), 0), {a}),
            0xFF7B1FA2u);
  EXPECT_EQ(sectionAccent(GroupRuleKind::focusPerDay, goal(QStringLiteral("study"), 60), {a}), 0xFF4CAF50u);
  EXPECT_NE(sectionAccent(GroupRuleKind::screenTimePerDay, goal(QStringLiteral("screen_time"), 60),
                          {member("x", 0, 10)}),
            sectionAccent(GroupRuleKind::screenTimePerDay, goal(QStringLiteral("screen_time"), 60),
                          {member("x", 0, 7200)}));
}

// ---- sheets ----

TEST(GroupSheets, InviteCodeCheck) {
  struct Case {
    const char* text;
    std::optional<QString> code;
    const char* error;
  };
  const Case cases[] = {
      {"  abc234 ", QStringLiteral("ABC234"), ""},
      {"ABC23", std::nullopt, "Enter the 6-character invite code"},
      {"ABC2345", std::nullopt, "Enter the 6-character invite code"},
      {"", std::nullopt, "Enter the 6-character invite code"},
      {"ABC10O", std::nullopt, "Code not found"},  // 1, 0 and O are not in the alphabet
      {"AB\"C'2", std::nullopt, "Code not found"},
      {"ABC&&2", std::nullopt, "Code not found"},
      {"ÄBC234", std::nullopt, "Code not found"},
  };
  for (const Case& c : cases) {
    const InviteCodeCheck check = checkInviteCode(QString::fromUtf8(c.text));
    EXPECT_EQ(check.code, c.code) << c.text;
    EXPECT_EQ(check.error, QString::fromUtf8(c.error)) << c.text;
  }
}

TEST(GroupSheets, GoalStateAndSavePlan) {
  const Group group{QStringLiteral("grp"), QStringLiteral("G"), QStringLiteral("u1"),
                    QStringLiteral("ABC234")};
  // No goals: every row off with the defaults.
  const GoalSheetState empty = goalSheetState({});
  for (GroupRuleKind k : allGroupRuleKinds) EXPECT_FALSE(empty.enabled.at(k));
  EXPECT_EQ(empty.targets.at(GroupRuleKind::focusPerDay), 120);
  EXPECT_EQ(empty.targets.at(GroupRuleKind::screenTimePerDay), 60);
  EXPECT_EQ(empty.targets.at(GroupRuleKind::sleepPerDay), 480);
  EXPECT_EQ(empty.targets.at(GroupRuleKind::sportPerWeek), 150);

  GroupRule studyGoal = goal(QStringLiteral("study"), 90);
  GroupRule sportGoal = goal(QStringLiteral("sport"), 200, QStringLiteral("week"));
  const std::vector<GroupRule> goals{studyGoal, sportGoal,
                                     goal(QStringLiteral("study"), 5)};  // a second study goal counts nowhere
  GoalSheetState s = goalSheetState(goals);
  EXPECT_TRUE(s.enabled.at(GroupRuleKind::focusPerDay));
  EXPECT_EQ(s.targets.at(GroupRuleKind::focusPerDay), 90);

  // Unchanged: every goal that is on is written again.
  auto plan = goalSavePlan(group, goals, s);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].rule.id, studyGoal.id);
  EXPECT_EQ(plan[0].rule.targetValue, 90);
  EXPECT_EQ(plan[0].rule.type, QStringLiteral("min_minutes_per_day"));
  EXPECT_EQ(plan[1].rule.period, QStringLiteral("week"));
  EXPECT_EQ(plan[1].rule.type, QStringLiteral("min_minutes_per_week"));

  // Sport off and screen time on without a pick: a delete, and the default target, in kind order.
  s.enabled[GroupRuleKind::sportPerWeek] = false;
  s.enabled[GroupRuleKind::screenTimePerDay] = true;
  plan = goalSavePlan(group, goals, s);
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[1].action, GoalSaveStep::Action::upsert);
  EXPECT_EQ(plan[1].rule.category, QStringLiteral("screen_time"));
  EXPECT_EQ(plan[1].rule.id, QString());
  EXPECT_EQ(plan[1].rule.targetValue, 60);
  EXPECT_EQ(plan[1].rule.groupId, QStringLiteral("grp"));
  EXPECT_EQ(plan[2].action, GoalSaveStep::Action::remove);
  EXPECT_EQ(plan[2].ruleId, sportGoal.id);

  EXPECT_EQ(invitationLink(QStringLiteral("https://pellmoor.app"), QStringLiteral("abc234")),
            QStringLiteral("https://pellmoor.app/join/ABC234"));
  EXPECT_EQ(invitationLink(QStringLiteral("https://pellmoor.app/"), QStringLiteral("ABC234")),
            QStringLiteral("https://pellmoor.app/join/ABC234"));
  for (const char* bad : {"http://pellmoor.app", "javascript:alert(1)", "https://", "file:///etc"})
    EXPECT_EQ(invitationLink(QString::fromLatin1(bad), QStringLiteral("ABC234")), std::nullopt) << bad;
  EXPECT_EQ(invitationLink(QStringLiteral("https://pellmoor.app"), QStringLiteral("../x")), std::nullopt);
  EXPECT_TRUE(invitationLinkBase().startsWith(QStringLiteral("https://")));
}

// ---- screen ----

TEST(GroupScreenRules, KindsTilesSelectionAndLevel) {
  const std::vector<GroupRule> goals{goal(QStringLiteral("sport"), 100, QStringLiteral("week")),
                                     goal(QStringLiteral("study"), 60), goal(QStringLiteral("nope"), 1),
                                     goal(QStringLiteral("study"), 5)};
  EXPECT_EQ(sortKinds(goals),
            (std::vector<GroupRuleKind>{GroupRuleKind::focusPerDay, GroupRuleKind::sportPerWeek}));
  EXPECT_EQ(keepSelectedKind(GroupRuleKind::sportPerWeek, sortKinds(goals)), GroupRuleKind::sportPerWeek);
  EXPECT_EQ(keepSelectedKind(GroupRuleKind::sleepPerDay, sortKinds(goals)), GroupRuleKind::focusPerDay);
  EXPECT_EQ(keepSelectedKind(std::nullopt, {}), std::nullopt);
  EXPECT_EQ(firstGoalOf(goals, GroupRuleKind::focusPerDay)->targetValue, 60);

  const TileFigures t = tileFigures(GroupRuleKind::focusPerDay, goal(QStringLiteral("study"), 60),
                                    {member("a", 3600), member("b", 1800)});
  EXPECT_EQ(t.total, 5400);
  EXPECT_DOUBLE_EQ(t.fraction, 0.75);
  EXPECT_EQ(t.text, QStringLiteral("1h 30m / 2h"));
  EXPECT_DOUBLE_EQ(
      tileFigures(GroupRuleKind::focusPerDay, goal(QStringLiteral("study"), 0), {member("a", 5)}).fraction,
      0);

  // Live status: my running timer is study even without an entry; others from the map.
  QHash<QString, TrackingCategory> studying{{QStringLiteral("b"), TrackingCategory::sport}};
  const auto live =
      withLiveStatus({member("a"), member("b"), member("c")}, QStringLiteral("a"), true, studying);
  EXPECT_EQ(live[0].member.activeStatus, TrackingCategory::study);
  EXPECT_EQ(live[1].member.activeStatus, TrackingCategory::sport);
  EXPECT_EQ(live[2].member.activeStatus, std::nullopt);
  EXPECT_EQ(liveStatusOf(QStringLiteral("a"), QStringLiteral("a"), false, studying), std::nullopt);

  const std::vector<Group> groups{{QStringLiteral("g1"), QStringLiteral("One"), {}, {}},
                                  {QStringLiteral("g2"), QStringLiteral("Two"), {}, {}}};
  EXPECT_EQ(shownGroupIndex(groups, QStringLiteral("g2")), 1);
  EXPECT_EQ(shownGroupIndex(groups, QStringLiteral("gX")), 0);
  EXPECT_EQ(selectionToFix(groups, QStringLiteral("g2")), std::nullopt);
  EXPECT_EQ(selectionToFix(groups, QStringLiteral("gX")), QStringLiteral("g1"));
  EXPECT_EQ(selectionToFix(groups, std::nullopt), QStringLiteral("g1"));
  EXPECT_EQ(selectionToFix({}, QStringLiteral("gX")), std::nullopt);

  // The public group is always level 1; another needs both lists.
  MemberProgress star = member("a", 36000);
  star.studySecondsByDay.fill(36000);
  const Group pub{kPublicGroupId, QStringLiteral("Public"), {}, {}};
  EXPECT_EQ(headerLevel(pub, std::vector<MemberProgress>{star}, goals)->level, 1);
  EXPECT_EQ(levelChipText(*headerLevel(pub, std::nullopt, std::nullopt)), QStringLiteral("Lv 1 · Noob"));
  EXPECT_EQ(headerLevel(groups[0], std::nullopt, goals), std::nullopt);
  EXPECT_GT(headerLevel(groups[0], std::vector<MemberProgress>{star}, goals)->level, 1);

  EXPECT_TRUE(useWideLayout(900, true));
  EXPECT_FALSE(useWideLayout(899, true));
  EXPECT_FALSE(useWideLayout(2000, false));
}

TEST(GroupScreenRules, TheExclusionTriggerRunsOncePerContent) {
  std::vector<GroupMember> members{member("a").member, member("b").member};
  std::vector<MemberProgress> progress{member("a", 10), member("b", 20)};
  const std::vector<GroupRule> goals{goal(QStringLiteral("study"), 60)};
  ExclusionTrigger t;
  EXPECT_TRUE(t.take(members, progress, goals));
  // A reload with the same content, even with other names or live statuses.
  auto renamed = progress;
  renamed[0].member.username = QStringLiteral("Ann");
  renamed[1].member.activeStatus = TrackingCategory::study;
  EXPECT_FALSE(t.take(members, renamed, goals));
  // A figure, an exclusion, a member or a goal that changed runs it again.
  progress[1].studyTodaySeconds = 21;
  EXPECT_TRUE(t.take(members, progress, goals));
  EXPECT_FALSE(t.take(members, progress, goals));
  members[1].excluded = true;
  EXPECT_TRUE(t.take(members, progress, goals));
  // A new member whose figures are not there yet waits for them.
  members.push_back(member("c").member);
  EXPECT_FALSE(t.take(members, progress, goals));
  progress.push_back(member("c", 5));
  EXPECT_TRUE(t.take(members, progress, goals));
  EXPECT_TRUE(t.take(members, progress, {goal(QStringLiteral("study"), 90)}));
  EXPECT_FALSE(t.take(members, progress, {goal(QStringLiteral("study"), 90)}));
}

}  // namespace
}  // namespace pm::test
