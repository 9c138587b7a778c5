#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/group/domain/group_records.h"
#include "features/group/domain/group_stats.h"
#include "features/group/domain/study_link.h"

#include <memory>
#include <optional>
#include <vector>

namespace pm {

class PocketBase;

// Every group read and write, straight against the backend; it keeps no state. Reads never fail:
// signed out or on a failure they answer an empty or neutral value and log "[group] <operation>
// error: ..." (not for an aborted request). createGroup, deleteGroup, removeMember and setMemberAdmin
// let failures through; so do upsertRule, deleteRule and leaveGroup, after logging, so that the action
// that called them ends failed. Every call copies what it needs before its first wait, so the object may
// go away while a call runs. Filters bind every value.
class GroupRepository {
 public:
  explicit GroupRepository(std::shared_ptr<PocketBase> client);

  Task<bool> amMember(QString groupId) const;
  // The code is trimmed and upper-cased; one that is not an invitation code finds nothing without a request.
  Task<std::optional<Group>> findByCode(QString code) const;
  Task<std::vector<Group>> fetchMyGroups() const;
  Task<std::vector<GroupMember>> fetchMembers(QString groupId) const;
  // The members of all my groups whose timer runs (published within 12 hours), without me, each once.
  Task<std::vector<GroupMember>> fetchStudyingMembers() const;
  Task<std::vector<GroupRule>> fetchRules(QString groupId) const;
  // Updates the target of the group's goal of the same category and period, or creates the goal.
  Task<> upsertRule(GroupRule rule) const;
  // A goal already gone counts as deleted.
  Task<> deleteRule(QString ruleId) const;
  // Never fails: each of the five reads that fails leaves its figures at what it gathered.
  Task<MemberProgress> fetchMemberProgress(GroupMember member) const;
  Task<GroupGlimpse> fetchGroupGlimpse(QString groupId) const;
  Task<GroupLevelsInfo> fetchGroupLevelsInfo() const;
  // The new group with me as its admin; when the membership fails the group is deleted again.
  Task<Group> createGroup(QString name) const;
  // The code is the group's invitation code, which the server checks; true when I am a member afterwards.
  Task<bool> joinById(QString groupId, QString inviteCode) const;
  Task<> joinPublicGroup() const;
  // Removes my membership; the group goes too when I was its only member (never the public group).
  Task<> leaveGroup(QString groupId) const;
  Task<> deleteGroup(QString groupId) const;
  // Both throw "Not authenticated" when signed out.
  Task<> removeMember(QString membershipId) const;
  Task<> setMemberAdmin(QString membershipId, bool value) const;
  Task<> excludeMember(QString membershipId) const;
  Task<> reinstateMember(QString membershipId) const;

  const std::shared_ptr<PocketBase>& client() const { return _client; }

 private:
  std::shared_ptr<PocketBase> _client;
};

// One repository per container, over the backend client.
extern const Provider<std::shared_ptr<GroupRepository>> groupRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<GroupRepository>);

}  // namespace pm
