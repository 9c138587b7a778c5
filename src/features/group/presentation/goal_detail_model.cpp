#include "features/group/presentation/goal_detail_model.h"

#include "core/domain/limit_color.h"
#include "core/extensions/seconds_format.h"

#include <algorithm>

namespace pm {

Argb sectionAccent(GroupRuleKind kind, const GroupRule& goal, const std::vector<MemberProgress>& list) {
  if (kind == GroupRuleKind::screenTimePerDay) {
    const double target = double(goal.targetValue) * 60 * double(list.size());
    if (target <= 0) return 0xFF7B1FA2;
    double sum = 0;
    for (const MemberProgress& p : list) sum += p.screenTimeTodaySeconds;
    return limitColor(sum / target);
  }
  switch (kind) {
    case GroupRuleKind::focusPerDay: return 0xFF4CAF50;
    case GroupRuleKind::sleepPerDay: return 0xFF1A237E;
    default: return 0xFFFF9800;
  }
}

HistoryUnit historyUnitOf(GroupRuleKind kind) {
  switch (kind) {
    case GroupRuleKind::sportPerWeek: return HistoryUnit::week;
    case GroupRuleKind::sleepPerDay: return HistoryUnit::night;
    default: return HistoryUnit::day;
  }
}

bool hasWeekTotal(GroupRuleKind kind) { return kind != GroupRuleKind::sportPerWeek; }

int bucketCount(const std::vector<MemberProgress>& list, GroupRuleKind kind) {
  return list.empty() ? 0 : int(list.front().bucketsFor(kind).size());
}

std::vector<double> historyFractions(GroupRuleKind kind, const GroupRule& goal,
                                     const std::vector<MemberProgress>& list) {
  const double target = double(goal.targetValue) * 60 * double(list.size());
  if (target <= 0 || list.empty()) return {};
  const int n = bucketCount(list, kind);
  std::vector<double> sums(size_t(n), 0.0);
  for (const MemberProgress& p : list) {
    const std::vector<qint64> buckets = p.bucketsFor(kind);
    for (int i = 0; i < n && i < int(buckets.size()); ++i) sums[size_t(i)] += double(buckets[size_t(i)]);
  }
  for (double& s : sums) s = std::clamp(s / target, 0.0, 2.0);
  return sums;
}

QStringList historyLabels(int count, GroupRuleKind kind) {
  QStringList labels;
  for (int i = 0; i < count; ++i)
    labels << LarchwellDateUtils::historyLabel(count - 1 - i, historyUnitOf(kind));
  return labels;
}

QString periodLabel(GroupRuleKind kind, const DetailPeriod& period, const QStringList& labels) {
  if (period.weekTotal && hasWeekTotal(kind)) return QStringLiteral("This week's total");
  const int index = period.selected.value_or(int(labels.size()) - 1);
  if (index < 0 || index >= labels.size()) return {};
  return labels[index];
}

bool showsToday(GroupRuleKind kind, const DetailPeriod& period, int bucketCount) {
  if (period.weekTotal && hasWeekTotal(kind)) return false;
  return !period.selected || *period.selected == bucketCount - 1;
}

std::optional<int> ringedDot(GroupRuleKind kind, const DetailPeriod& period, int bucketCount) {
  if (period.weekTotal && hasWeekTotal(kind)) return std::nullopt;
  if (period.selected) return period.selected;
  return bucketCount > 0 ? std::optional<int>(bucketCount - 1) : std::nullopt;
}

qint64 memberSeconds(const MemberProgress& entry, GroupRuleKind kind, const DetailPeriod& period,
                     int bucketCount) {
  if (period.weekTotal && hasWeekTotal(kind)) {
    qint64 sum = 0;
    for (qint64 b : entry.bucketsFor(kind)) sum += b;
    return sum;
  }
  if (period.selected && *period.selected != bucketCount - 1) {
    const std::vector<qint64> buckets = entry.bucketsFor(kind);
    const int i = *period.selected;
    return i >= 0 && i < int(buckets.size()) ? buckets[size_t(i)] : 0;
  }
  return entry.currentValue(kind);
}

std::vector<LeaderboardEntry> leaderboard(GroupRuleKind kind, const GroupRule& goal,
                                          const std::vector<MemberProgress>& list, const DetailPeriod& period,
                                          const MemberStatusOf& statusOf, const std::optional<QString>& me) {
  const int buckets = bucketCount(list, kind);
  const bool weekTotal = period.weekTotal && hasWeekTotal(kind);
  const int multiplier = weekTotal ? 7 : 1;
  const bool today = showsToday(kind, period, buckets);
  std::vector<LeaderboardEntry> rows;
  rows.reserve(list.size());
  for (const MemberProgress& p : list) {
    LeaderboardEntry row;
    row.entry = p;
    row.seconds = memberSeconds(p, kind, period, buckets);
    row.multiplier = multiplier;
    const double target = double(goal.targetValue) * 60 * multiplier;
    row.fraction = target > 0 ? double(row.seconds) / target : 0;
    row.own = me && p.member.userId == *me;
    if (today && statusOf) row.liveStatus = statusOf(p.member.userId);
    rows.push_back(std::move(row));
  }
  const bool ascending = kind == GroupRuleKind::screenTimePerDay;
  std::stable_sort(rows.begin(), rows.end(),
                   [ascending](const LeaderboardEntry& a, const LeaderboardEntry& b) {
                     if (a.entry.member.excluded != b.entry.member.excluded) return !a.entry.member.excluded;
                     return ascending ? a.seconds < b.seconds : a.seconds > b.seconds;
                   });
  for (int i = 0; i < int(rows.size()); ++i) rows[size_t(i)].rank = i + 1;
  return rows;
}

QString leaderboardFigure(qint64 seconds) {
  return seconds < 1 ? QStringLiteral("--") : SecondsFormat::secondsToHourMin(seconds);
}

QString leaderboardDotTitle(GroupRuleKind kind) {
  switch (kind) {
    case GroupRuleKind::focusPerDay: return QStringLiteral("Study");
    case GroupRuleKind::screenTimePerDay: return QStringLiteral("Screen Time");
    case GroupRuleKind::sleepPerDay: return QStringLiteral("Sleep");
    case GroupRuleKind::sportPerWeek: return QStringLiteral("Sport");
  }
  return {};
}

std::optional<QString> memberProfilePath(const GroupMember& member, const std::optional<QString>& me) {
  if (me && member.userId == *me) return std::nullopt;
  return QStringLiteral("/home/group/") + member.groupId + QStringLiteral("/member/") + member.userId;
}

}  // namespace pm
