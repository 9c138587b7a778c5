#pragma once

#include "features/group/domain/group_records.h"
#include "features/group/domain/study_link.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

// The rules of the group sheets as values: the invite code's check, the goals' starting state and the
// actions that saving them runs.
namespace pm {

// The code as looked up (trimmed, upper case), or the error to show. A code of the wrong length or with
// a character outside the alphabet never reaches the backend.
struct InviteCodeCheck {
  std::optional<QString> code;
  QString error;
};
InviteCodeCheck checkInviteCode(const QString& text);

// "Study / day", "Screen time / day", "Sleep / day", "Sport / week".
QString goalHeading(GroupRuleKind kind);
int defaultTargetMinutes(GroupRuleKind kind);
int maxTargetHours(GroupRuleKind kind);

// Which goals are on and their minutes, from the goals the sheet opens with.
struct GoalSheetState {
  std::map<GroupRuleKind, bool> enabled;
  std::map<GroupRuleKind, int> targets;
  bool operator==(const GoalSheetState&) const = default;
};
GoalSheetState goalSheetState(const std::vector<GroupRule>& goals);
// The goal saving writes for a kind (the id of the group's goal of that kind, when it has one).
GroupRule goalFor(const Group& group, GroupRuleKind kind, int minutes, const std::vector<GroupRule>& goals);

// One action of saving, in kind order: write a goal, or delete one.
struct GoalSaveStep {
  enum class Action { upsert, remove };
  Action action = Action::upsert;
  GroupRule rule;  // upsert
  QString ruleId;  // remove
  bool operator==(const GoalSaveStep&) const = default;
};
std::vector<GoalSaveStep> goalSavePlan(const Group& group, const std::vector<GroupRule>& goals,
                                       const GoalSheetState& state);

// The link that joins the group: base, "/join/", code. None unless the base is an https address with a
// host, and the code passes the check.
std::optional<QString> invitationLink(const QString& base, const QString& code);
// The build's base address.
QString invitationLinkBase();

}  // namespace pm
