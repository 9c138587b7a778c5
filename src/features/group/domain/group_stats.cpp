#include "features/group/domain/group_stats.h"

#include "core/utils/larchwell_date_utils.h"

#include <algorithm>
#include <limits>

namespace pm {

namespace {

int clampToInt(qint64 v) {
  return static_cast<int>(
      std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

GroupRuleStats GroupRuleStats::from(GroupRuleKind kind, const std::vector<MemberProgress>& progress,
                                    int targetMinutes) {
  const qint64 n = static_cast<qint64>(progress.size());
  if (n == 0 || targetMinutes <= 0) return {};
  const qint64 threshold = qint64(targetMinutes) * 60 * n;
  const bool limit = TrackingCategoryX::isLimit(GroupRuleKindX::trackingCategory(kind));

  const std::size_t count = progress.front().bucketsFor(kind).size();
  std::vector<qint64> sums(count, 0);
  // Whole minutes of each member's bucket: the seconds past a whole minute count nowhere.
  qint64 minutes = 0;
  for (const MemberProgress& p : progress) {
    const auto buckets = p.bucketsFor(kind);
    for (std::size_t i = 0; i < count && i < buckets.size(); ++i) {
      sums[i] += buckets[i];
      minutes += buckets[i] / 60;
    }
  }
  const auto met = [&](qint64 sum) { return limit ? (sum <= threshold && sum >= 1) : sum >= threshold; };
  const int metCount = static_cast<int>(std::count_if(sums.begin(), sums.end(), met));
  GroupRuleStats stats;
  stats.streak = LarchwellDateUtils::consecutiveStreak(sums, met);
  stats.level = CategoryLevel::fromXp(categoryXpFrom(metCount, stats.streak, double(minutes)));
  return stats;
}

GroupLevelBreakdown GroupLevelBreakdown::from(const std::vector<MemberProgress>& progress,
                                              const std::vector<GroupRule>& rules) {
  GroupLevelBreakdown out;
  qint64 total = 0;
  for (const auto& [kind, rule] : effectiveRules(rules)) {
    const GroupRuleStats stats = GroupRuleStats::from(kind, progress, rule.targetValue);
    out.byKind[kind] = stats;
    total += stats.level.xp;
  }
  out.level = CategoryLevel::fromXp(clampToInt(total));
  return out;
}

GroupGlimpse GroupGlimpse::from(int memberCount, const std::vector<MemberProgress>& progress,
                                const std::vector<GroupRule>& rules) {
  GroupGlimpse g;
  g.memberCount = memberCount;
  for (const auto& [kind, rule] : effectiveRules(rules)) {
    const qint64 denominator = qint64(rule.targetValue) * 60 * memberCount;
    if (denominator <= 0) continue;
    qint64 sum = 0;
    for (const MemberProgress& p : progress) sum += p.currentValue(kind);
    g.fractions[kind] = std::clamp(double(sum) / double(denominator), 0.0, 1.0);
  }
  if (g.fractions.empty()) return g;
  const GroupLevelBreakdown breakdown = GroupLevelBreakdown::from(progress, rules);
  for (const auto& [kind, stats] : breakdown.byKind) {
    if (g.fractions.count(kind)) g.levels[kind] = stats.level;
  }
  return g;
}

ExclusionPlan planExclusions(const std::vector<GroupMember>& members,
                             const std::vector<MemberProgress>& progress, const std::vector<GroupRule>& rules,
                             const QDateTime& now) {
  ExclusionPlan plan;
  if (members.empty() || progress.empty()) return plan;
  // A copy: the effective rules are a temporary that ends with the loop.
  std::optional<GroupRule> study;
  for (const auto& [kind, rule] : effectiveRules(rules)) {
    if (kind == GroupRuleKind::focusPerDay) study = rule;
  }
  if (!study) return plan;
  const qint64 perMember = qint64(study->targetValue) * 60;
  const qint64 teamGoal = qint64(progress.size()) * perMember;

  // A goal saved today, or a few days ago, must not count the days before it as missed: that would
  // exclude someone the moment a group sets its first goal.
  std::optional<QDateTime> since = study->created;
  if (!since) {
    for (const GroupMember& m : members)
      if (m.joinedAt.isValid() && (!since || m.joinedAt < *since)) since = m.joinedAt;
  }
  const qint64 daysInForce =
      since ? std::clamp<qint64>(since->toLocalTime().date().daysTo(now.toLocalTime().date()), 0, 7) : 0;

  int missed = 0;
  for (int day = 6; day >= 7 - daysInForce; --day) {
    qint64 sum = 0;
    for (const MemberProgress& p : progress) sum += p.studySecondsByDay[std::size_t(day)];
    if (sum >= teamGoal) break;
    ++missed;
  }

  bool anyExcluded = false;
  for (const GroupMember& m : members) {
    if (!m.excluded) continue;
    anyExcluded = true;
    const auto entry = std::find_if(progress.begin(), progress.end(),
                                    [&](const MemberProgress& p) { return p.member.userId == m.userId; });
    if (entry != progress.end() && entry->studyTodaySeconds >= perMember) plan.reinstate.push_back(m.id);
  }
  if (missed >= 3 && !anyExcluded) {
    const auto weakest = std::min_element(progress.begin(), progress.end(), [](const auto& a, const auto& b) {
      return a.studyTodaySeconds < b.studyTodaySeconds;
    });
    plan.exclude = weakest->member.id;
  }
  return plan;
}

}  // namespace pm
