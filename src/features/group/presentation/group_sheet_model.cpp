#include "features/group/presentation/group_sheet_model.h"

#include "core/constants/build_settings.h"

#include <QUrl>

namespace pm {

InviteCodeCheck checkInviteCode(const QString& text) {
  const QString code = text.trimmed().toUpper();
  if (code.size() != kInviteCodeLength)
    return {std::nullopt, QStringLiteral("Enter the 6-character invite code")};
  const QLatin1String alphabet(kInviteAlphabet);
  for (const QChar c : code) {
    if (!alphabet.contains(c)) return {std::nullopt, QStringLiteral("Code not found")};
  }
  return {code, QString()};
}

QString goalHeading(GroupRuleKind kind) {
  switch (kind) {
    case GroupRuleKind::focusPerDay: return QStringLiteral("Study / day");
    case GroupRuleKind::screenTimePerDay: return QStringLiteral("Screen time / day");
    case GroupRuleKind::sleepPerDay: return QStringLiteral("Sleep / day");
    case GroupRuleKind::sportPerWeek: return QStringLiteral("Sport / week");
  }
  return {};
}

int defaultTargetMinutes(GroupRuleKind kind) {
  switch (kind) {
    case GroupRuleKind::focusPerDay: return 120;
    case GroupRuleKind::screenTimePerDay: return 60;
    case GroupRuleKind::sleepPerDay: return 480;
    case GroupRuleKind::sportPerWeek: return 150;
  }
  return 60;
}

int maxTargetHours(GroupRuleKind kind) {
  switch (kind) {
    case GroupRuleKind::focusPerDay: return 12;
    case GroupRuleKind::screenTimePerDay: return 8;
    case GroupRuleKind::sleepPerDay: return 12;
    case GroupRuleKind::sportPerWeek: return 20;
  }
  return 12;
}

namespace {
const GroupRule* firstOfKind(const std::vector<GroupRule>& goals, GroupRuleKind kind) {
  for (const GroupRule& g : goals) {
    if (GroupRuleKindX::fromRule(g) == kind) return &g;
  }
  return nullptr;
}

QString categoryOf(GroupRuleKind kind) {
  switch (kind) {
    case GroupRuleKind::focusPerDay: return QStringLiteral("study");
    case GroupRuleKind::screenTimePerDay: return QStringLiteral("screen_time");
    case GroupRuleKind::sleepPerDay: return QStringLiteral("sleep");
    case GroupRuleKind::sportPerWeek: return QStringLiteral("sport");
  }
  return {};
}
}  // namespace

GoalSheetState goalSheetState(const std::vector<GroupRule>& goals) {
  GoalSheetState s;
  for (GroupRuleKind kind : allGroupRuleKinds) {
    const GroupRule* goal = firstOfKind(goals, kind);
    s.enabled[kind] = goal != nullptr;
    s.targets[kind] = goal ? goal->targetValue : defaultTargetMinutes(kind);
  }
  return s;
}

GroupRule goalFor(const Group& group, GroupRuleKind kind, int minutes, const std::vector<GroupRule>& goals) {
  GroupRule rule;
  if (const GroupRule* existing = firstOfKind(goals, kind)) rule.id = existing->id;
  rule.groupId = group.id;
  rule.category = categoryOf(kind);
  rule.period = kind == GroupRuleKind::sportPerWeek ? QStringLiteral("week") : QStringLiteral("day");
  rule.type = rule.period == QStringLiteral("day") ? QStringLiteral("min_minutes_per_day")
                                                   : QStringLiteral("min_minutes_per_week");
  rule.targetValue = minutes;
  return rule;
}

std::vector<GoalSaveStep> goalSavePlan(const Group& group, const std::vector<GroupRule>& goals,
                                       const GoalSheetState& state) {
  std::vector<GoalSaveStep> steps;
  for (GroupRuleKind kind : allGroupRuleKinds) {
    const auto on = state.enabled.find(kind);
    const auto minutes = state.targets.find(kind);
    if (on != state.enabled.end() && on->second) {
      const int m = minutes != state.targets.end() ? minutes->second : defaultTargetMinutes(kind);
      steps.push_back({GoalSaveStep::Action::upsert, goalFor(group, kind, m, goals), QString()});
    } else if (const GroupRule* existing = firstOfKind(goals, kind)) {
      steps.push_back({GoalSaveStep::Action::remove, GroupRule{}, existing->id});
    }
  }
  return steps;
}

std::optional<QString> invitationLink(const QString& base, const QString& code) {
  const QUrl url(base, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) return std::nullopt;
  const InviteCodeCheck check = checkInviteCode(code);
  if (!check.code) return std::nullopt;
  QString b = base;
  while (b.endsWith(QLatin1Char('/'))) b.chop(1);
  return b + QStringLiteral("/join/") + *check.code;
}

QString invitationLinkBase() { return QString::fromUtf8(build::kInviteBaseUrl); }

}  // namespace pm
