#pragma once

#include "core/domain/category_level.h"
#include "features/group/domain/group_records.h"

#include <map>
#include <optional>
#include <vector>

namespace pm {

// One goal kind's team figures.
struct GroupRuleStats {
  int streak = 0;
  CategoryLevel level = CategoryLevel::atLevel();

  // The members' buckets summed bucket by bucket and tested against target × 60 × members seconds
  // (screen time: at or under it and not empty; the others: at or above it).
  static GroupRuleStats from(GroupRuleKind kind, const std::vector<MemberProgress>& progress,
                             int targetMinutes);
  bool operator==(const GroupRuleStats&) const = default;
};

// A group's figures over its goals: one entry per kind, and the level of all their points together.
struct GroupLevelBreakdown {
  std::map<GroupRuleKind, GroupRuleStats> byKind;
  CategoryLevel level = CategoryLevel::atLevel();

  // Only the first rule of each kind counts.
  static GroupLevelBreakdown from(const std::vector<MemberProgress>& progress,
                                  const std::vector<GroupRule>& rules);
  bool operator==(const GroupLevelBreakdown&) const = default;
};

// A group's summary for the home list; the empty glimpse has no members and empty maps.
struct GroupGlimpse {
  int memberCount = 0;
  std::map<GroupRuleKind, double> fractions;      // share of each goal today (this week for sport), 0..1
  std::map<GroupRuleKind, CategoryLevel> levels;  // only for kinds that have a fraction

  static GroupGlimpse from(int memberCount, const std::vector<MemberProgress>& progress,
                           const std::vector<GroupRule>& rules);
  bool operator==(const GroupGlimpse&) const = default;
};

// What one run of the exclusion rule writes: the memberships to reinstate, in order, then at most one
// to exclude.
struct ExclusionPlan {
  std::vector<QString> reinstate;
  std::optional<QString> exclude;
  bool operator==(const ExclusionPlan&) const = default;
};

// The exclusion rule over a group's members, their figures and its goals: after three or more days in
// a row (today included) below the daily study goal, the member who studied least today goes, unless
// someone is already excluded; an excluded member who reaches the per-member goal today comes back.
// Only days on which the goal was in force from their start count towards the run: the goal's
// creation day and the days before it were never missed. Without the goal's creation time the
// group's start (its earliest membership) stands in.
ExclusionPlan planExclusions(const std::vector<GroupMember>& members,
                             const std::vector<MemberProgress>& progress, const std::vector<GroupRule>& rules,
                             const QDateTime& now);

}  // namespace pm
