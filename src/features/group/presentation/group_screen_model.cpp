#include "features/group/presentation/group_screen_model.h"

#include "core/extensions/seconds_format.h"

#include <algorithm>
#include <set>

namespace pm {

std::optional<TrackingCategory> liveStatusOf(const QString& userId, const std::optional<QString>& me,
                                             bool timerRuns,
                                             const QHash<QString, TrackingCategory>& studying) {
  if (me && userId == *me && timerRuns) return TrackingCategory::study;
  const auto it = studying.constFind(userId);
  if (it != studying.constEnd()) return *it;
  return std::nullopt;
}

std::vector<MemberProgress> withLiveStatus(const std::vector<MemberProgress>& progress,
                                           const std::optional<QString>& me, bool timerRuns,
                                           const QHash<QString, TrackingCategory>& studying) {
  std::vector<MemberProgress> shown = progress;
  for (MemberProgress& p : shown) {
    const bool mine = me && p.member.userId == *me && timerRuns;
    if (!mine && !studying.contains(p.member.userId)) continue;
    p.member.activeStatus = mine ? TrackingCategory::study : studying.value(p.member.userId);
  }
  return shown;
}

std::vector<GroupRuleKind> sortKinds(const std::vector<GroupRule>& goals) {
  std::set<GroupRuleKind> kinds;
  for (const GroupRule& g : goals) {
    if (const auto kind = GroupRuleKindX::fromRule(g)) kinds.insert(*kind);
  }
  return {kinds.begin(), kinds.end()};  // the enum's order is the declaration order
}

std::optional<GroupRuleKind> keepSelectedKind(std::optional<GroupRuleKind> selected,
                                              const std::vector<GroupRuleKind>& kinds) {
  if (selected && std::find(kinds.begin(), kinds.end(), *selected) != kinds.end()) return selected;
  if (kinds.empty()) return std::nullopt;
  return kinds.front();
}

const GroupRule* firstGoalOf(const std::vector<GroupRule>& goals, GroupRuleKind kind) {
  for (const GroupRule& g : goals) {
    if (GroupRuleKindX::fromRule(g) == kind) return &g;
  }
  return nullptr;
}

TileFigures tileFigures(GroupRuleKind kind, const GroupRule& goal, const std::vector<MemberProgress>& list) {
  TileFigures f;
  for (const MemberProgress& p : list) f.total += p.currentValue(kind);
  const double target = double(goal.targetValue) * 60 * double(list.size());
  f.fraction = target > 0 ? double(f.total) / target : 0;
  f.text = SecondsFormat::secondsToHourMin(f.total) + QStringLiteral(" / ") +
           SecondsFormat::toHourMin(qint64(goal.targetValue) * qint64(list.size()));
  return f;
}

int shownGroupIndex(const std::vector<Group>& groups, const std::optional<QString>& selected) {
  if (selected) {
    for (int i = 0; i < int(groups.size()); ++i) {
      if (groups[size_t(i)].id == *selected) return i;
    }
  }
  return 0;
}

std::optional<QString> selectionToFix(const std::vector<Group>& groups,
                                      const std::optional<QString>& selected) {
  if (groups.empty()) return std::nullopt;
  const Group& shown = groups[size_t(shownGroupIndex(groups, selected))];
  if (selected && *selected == shown.id) return std::nullopt;
  return shown.id;
}

std::optional<CategoryLevel> headerLevel(const Group& group,
                                         const std::optional<std::vector<MemberProgress>>& progress,
                                         const std::optional<std::vector<GroupRule>>& goals) {
  if (group.id == kPublicGroupId) return CategoryLevel::atLevel();
  if (!progress || !goals) return std::nullopt;
  return GroupLevelBreakdown::from(*progress, *goals).level;
}

QString levelChipText(const CategoryLevel& level) {
  return QStringLiteral("Lv ") + QString::number(level.level) + QStringLiteral(" · ") +
         LevelTierX::displayName(level.tier);
}

bool useWideLayout(int width, bool hasGoals) { return width >= 900 && hasGoals; }

bool ExclusionTrigger::take(const std::vector<GroupMember>& members,
                            const std::vector<MemberProgress>& progress,
                            const std::vector<GroupRule>& goals) {
  // The two lists reload one after the other: a member list and figures of different people are not
  // yet one content, and the check waits for the figures that match.
  if (members.size() != progress.size()) return false;
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].id != progress[i].member.id) return false;
  }
  Content c;
  c.members.reserve(members.size());
  for (const GroupMember& m : members) c.members.emplace_back(m.id, m.excluded);
  c.figures.reserve(progress.size());
  for (const MemberProgress& p : progress) {
    MemberProgress figures = p;
    // Only who it is and whether excluded count, with the figures; names and statuses do not.
    figures.member = GroupMember{};
    figures.member.id = p.member.id;
    figures.member.userId = p.member.userId;
    figures.member.excluded = p.member.excluded;
    c.figures.push_back(std::move(figures));
  }
  for (const auto& [kind, rule] : effectiveRules(goals)) c.goals.emplace_back(int(kind), rule.targetValue);
  if (_last && *_last == c) return false;
  _last = std::move(c);
  return true;
}

}  // namespace pm
