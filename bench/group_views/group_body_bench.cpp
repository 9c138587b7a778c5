// The group body's recomputation for 300 members, as it runs on every change of the group's data: live
// statuses, the level breakdown, the four tiles with their bars, and the ranking of the selected goal.
// "frame_share" is one recomputation's time as a share of a 16.7 ms frame; the goal is 0.25 at most.
#include "features/group/domain/group_stats.h"
#include "features/group/presentation/goal_detail_model.h"
#include "features/group/presentation/group_screen_model.h"
#include "features/group/presentation/stacked_bar_geometry.h"

#include <benchmark/benchmark.h>

using namespace pm;

namespace {

constexpr double kFrameSeconds = 0.0167;

std::vector<MemberProgress> members(int n) {
  std::vector<MemberProgress> list;
  list.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    MemberProgress p;
    p.member.id = QStringLiteral("mem%1").arg(i, 12, 10, QLatin1Char('0'));
    p.member.userId = QStringLiteral("usr%1").arg(i, 12, 10, QLatin1Char('0'));
    p.member.groupId = QStringLiteral("grp000000000001");
    p.member.username = QStringLiteral("Member %1").arg(i);
    p.member.excluded = i % 37 == 0;
    for (int d = 0; d < 7; ++d) {
      p.studySecondsByDay[size_t(d)] = (i * 97 + d * 611) % 14400;
      p.screenTimeSecondsByDay[size_t(d)] = (i * 53 + d * 997) % 10800;
      p.sleepMinutesByNight[size_t(d)] = 300 + (i * 7 + d * 13) % 300;
    }
    for (int w = 0; w < 4; ++w) p.sportSecondsByWeek[size_t(w)] = (i * 131 + w * 977) % 18000;
    p.studyTodaySeconds = p.studySecondsByDay.back();
    p.screenTimeTodaySeconds = p.screenTimeSecondsByDay.back();
    p.sleepLastNightMinutes = p.sleepMinutesByNight.back();
    p.sportThisWeekSeconds = p.sportSecondsByWeek.back();
    p.xpByCategory[TrackingCategory::study] = i * 11;
    list.push_back(std::move(p));
  }
  return list;
}

std::vector<GroupRule> goals() {
  auto rule = [](const char* category, int minutes, const char* period) {
    GroupRule r;
    r.id = QString::fromLatin1(category);
    r.groupId = QStringLiteral("grp000000000001");
    r.category = QString::fromLatin1(category);
    r.period = QString::fromLatin1(period);
    r.targetValue = minutes;
    return r;
  };
  return {rule("study", 120, "day"), rule("screen_time", 60, "day"), rule("sleep", 450, "day"),
          rule("sport", 150, "week")};
}

void BM_GroupBodyRecompute300(benchmark::State& state) {
  const std::vector<MemberProgress> progress = members(300);
  const std::vector<GroupRule> rules = goals();
  QHash<QString, TrackingCategory> studying;
  for (int i = 0; i < 300; i += 5)
    studying.insert(progress[size_t(i)].member.userId, TrackingCategory::study);
  const std::optional<QString> me = progress[1].member.userId;
  const MemberStatusOf statusOf = [&](const QString& id) { return liveStatusOf(id, me, true, studying); };
  size_t sink = 0;
  for (auto _ : state) {
    const std::vector<MemberProgress> shown = withLiveStatus(progress, me, true, studying);
    const GroupLevelBreakdown breakdown = GroupLevelBreakdown::from(shown, rules);
    const std::vector<GroupRuleKind> kinds = sortKinds(rules);
    for (GroupRuleKind kind : kinds) {
      const GroupRule& goal = *firstGoalOf(rules, kind);
      const TileFigures tile = tileFigures(kind, goal, shown);
      const Argb accent = sectionAccent(kind, goal, shown);
      const StackedBarModel bar = stackedBarModel(kind, shown, goal.targetValue);
      sink += size_t(tile.total) + accent + bar.sorted.size();
    }
    const auto rows = leaderboard(kinds.front(), rules.front(), shown, {}, statusOf, me);
    const auto history = historyFractions(kinds.front(), rules.front(), shown);
    sink += rows.size() + history.size() + size_t(breakdown.level.level);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["frame_share"] = benchmark::Counter(
      double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GroupBodyRecompute300)->Unit(benchmark::kMicrosecond);

}  // namespace
