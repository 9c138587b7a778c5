#pragma once

#include "core/di/di.h"
#include "features/group/data/group_repository.h"

#include <QHash>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

// What the group screens watch and call. Every read goes to the server; only the selected group id is
// kept on the device.
namespace pm {

// The selected group id, kept in the `settings` box under "selectedGroupId".
class SelectedGroupId : public Notifier<std::optional<QString>> {
 public:
  std::optional<QString> build(Ref& ref) override;
  // None deletes the stored key.
  void select(std::optional<QString> id);
};
extern const NotifierProvider<SelectedGroupId> selectedGroupIdProvider;

extern const FutureProvider<std::vector<Group>> myGroupsProvider;
// The selected group's members; any membership event of that group refreshes them and the progress.
extern const FutureProvider<std::vector<GroupMember>> groupMembersProvider;
extern const FutureProvider<std::vector<GroupRule>> groupRulesProvider;
// The selected group's members' figures, in member order.
extern const FutureProvider<std::vector<MemberProgress>> groupProgressProvider;
extern const Provider<bool> iAmGroupAdminProvider;
// User id to the category each studying member is in.
extern const Provider<QHash<QString, TrackingCategory>> studyingMemberStatusProvider;
extern const FutureProviderFamily<GroupGlimpse, QString> groupGlimpseProvider;

// The outcome of the last group change: done, loading or failed.
using GroupActionState = AsyncValue<std::monostate>;

// Every group change goes through here. Failures end in the failed state (removeMember and
// setMemberAdmin also throw them on); a holder disposed meanwhile touches nothing after its call.
class GroupActions : public Notifier<GroupActionState> {
 public:
  GroupActionState build(Ref& ref) override;

  // The code is trimmed and upper-cased; none when no group has it or the join failed.
  Task<std::optional<Group>> join(QString code);
  Task<std::optional<Group>> joinGroup(Group group);
  Task<std::optional<Group>> create(QString name);
  Task<> deleteGroup(QString groupId);
  Task<> leave(QString groupId);
  Task<> upsertRule(GroupRule rule);
  Task<> deleteRule(QString ruleId);
  Task<> removeMember(QString membershipId);
  Task<> setMemberAdmin(QString membershipId, bool value);
  // Applies the exclusion rule, then always refreshes the members and their figures.
  Task<> runExclusionCheck(std::vector<GroupMember> members, std::vector<MemberProgress> progress,
                           std::vector<GroupRule> rules);

 private:
  void fail(std::exception_ptr error);
  // One write in the loading state; when it succeeds and the holder is still there, refresh runs.
  // A failure ends in the failed state and is thrown on when rethrow is set.
  Task<> write(std::function<Task<>(GroupRepository&)> action, std::function<void()> refresh, bool rethrow);
};
extern const NotifierProvider<GroupActions> groupActionsProvider;

// Writes the exclusion plan: each reinstatement, then the exclusion, one after the other.
Task<> evaluateExclusions(std::vector<GroupMember> members, std::vector<MemberProgress> progress,
                          std::shared_ptr<GroupRepository> repository, std::vector<GroupRule> rules);

}  // namespace pm
