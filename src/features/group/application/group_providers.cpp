#include "features/group/application/group_providers.h"

#include "core/async/clock.h"
#include "core/services/pb_client.h"
#include "core/store/settings_keys.h"
#include "core/utils/json_read.h"
#include "core/utils/log.h"
#include "features/group/application/refresh_gate.h"
#include "features/group/application/studying_group_members_provider.h"

namespace pm {

namespace {

const ProviderOptions autoDispose(const char* name) { return {.name = name, .autoDispose = true}; }

bool authValid(const PocketBase& pb) { return pb.authStore().isValid(); }

}  // namespace

std::optional<QString> SelectedGroupId::build(Ref&) {
  return store::settingsText(*store::settingsBox(), QString::fromLatin1(settings_keys::selectedGroupId));
}

void SelectedGroupId::select(std::optional<QString> id) {
  setState(id);
  const QString key = QString::fromLatin1(settings_keys::selectedGroupId);
  if (id) {
    store::settingsBox()->put(key, store::Value::text(*id));
  } else {
    store::settingsBox()->remove(key);
  }
}

const NotifierProvider<SelectedGroupId> selectedGroupIdProvider{{.name = "selectedGroupIdProvider"}};

const FutureProvider<std::vector<Group>> myGroupsProvider{
    [](Ref& ref) { return ref.watch(groupRepositoryProvider)->fetchMyGroups(); },
    autoDispose("myGroupsProvider")};

const FutureProvider<std::vector<GroupMember>> groupMembersProvider{
    [](Ref& ref) -> Task<std::vector<GroupMember>> {
      const std::optional<QString> selected = ref.watch(selectedGroupIdProvider);
      const auto repository = ref.watch(groupRepositoryProvider);
      const auto pb = ref.watch(pbClientProvider);
      if (!selected) co_return std::vector<GroupMember>{};
      auto gate = RefreshGate::attach(ref);
      gate->alsoInvalidate(groupProgressProvider);
      if (authValid(*pb)) {
        const QString groupId = *selected;
        std::weak_ptr<RefreshGate> weak = gate;
        auto onEvent = [weak, groupId](const RealtimeEvent& event) {
          const auto self = weak.lock();
          if (self && json_read::text(event.record, "group_id").value_or(QString()) == groupId)
            self->trigger();
        };
        // A failed subscription fails the list.
        gate->hold(
            co_await pb->collection(QStringLiteral("group_members")).subscribe(QStringLiteral("*"), onEvent));
      }
      auto members = co_await repository->fetchMembers(*selected);
      gate->fetched();
      co_return members;
    },
    autoDispose("groupMembersProvider")};

const FutureProvider<std::vector<GroupRule>> groupRulesProvider{
    [](Ref& ref) -> Task<std::vector<GroupRule>> {
      const std::optional<QString> selected = ref.watch(selectedGroupIdProvider);
      const auto repository = ref.watch(groupRepositoryProvider);
      if (!selected) co_return std::vector<GroupRule>{};
      co_return co_await repository->fetchRules(*selected);
    },
    autoDispose("groupRulesProvider")};

const FutureProvider<std::vector<MemberProgress>> groupProgressProvider{
    [](Ref& ref) -> Task<std::vector<MemberProgress>> {
      const std::optional<QString> selected = ref.watch(selectedGroupIdProvider);
      const auto repository = ref.watch(groupRepositoryProvider);
      if (!selected) co_return std::vector<MemberProgress>{};
      const auto members = co_await repository->fetchMembers(*selected);
      std::vector<Task<MemberProgress>> reads;
      for (const GroupMember& m : members) reads.push_back(repository->fetchMemberProgress(m));
      std::vector<MemberProgress> out;
      for (auto& read : reads) out.push_back(co_await std::move(read));
      co_return out;
    },
    autoDispose("groupProgressProvider")};

const Provider<bool> iAmGroupAdminProvider{[](Ref& ref) {
                                             const auto pb = ref.watch(pbClientProvider);
                                             const auto members = ref.watch(groupMembersProvider);
                                             if (!pb->authStore().hasRecord()) return false;
                                             const QString me = pb->authStore().userId();
                                             for (const GroupMember& m : members.valueOr({})) {
                                               if (m.userId == me) return m.isAdmin;
                                             }
                                             return false;
                                           },
                                           autoDispose("iAmGroupAdminProvider")};

const Provider<QHash<QString, TrackingCategory>> studyingMemberStatusProvider{
    [](Ref& ref) {
      QHash<QString, TrackingCategory> out;
      const auto members = ref.watch(studyingGroupMembersProvider);
      if (!members.hasData()) return out;
      for (const GroupMember& m : *members.value()) {
        if (m.activeStatus) out.insert(m.userId, *m.activeStatus);
      }
      return out;
    },
    autoDispose("studyingMemberStatusProvider")};

const FutureProviderFamily<GroupGlimpse, QString> groupGlimpseProvider{
    [](Ref& ref, const QString& groupId) {
      return ref.watch(groupRepositoryProvider)->fetchGroupGlimpse(groupId);
    },
    autoDispose("groupGlimpseProvider")};

// ---------------------------------------------------------------------------------------------------

GroupActionState GroupActions::build(Ref&) { return GroupActionState::data({}); }

void GroupActions::fail(std::exception_ptr error) { setState(GroupActionState::error(error)); }

Task<std::optional<Group>> GroupActions::join(QString code) {
  auto self = retain();
  const auto repository = ref().read(groupRepositoryProvider);
  const auto group = co_await repository->findByCode(code.trimmed().toUpper());
  if (!group || !mounted()) co_return std::nullopt;
  co_return co_await joinGroup(*group);
}

Task<std::optional<Group>> GroupActions::joinGroup(Group group) {
  auto self = retain();
  std::exception_ptr failure;
  try {
    setState(GroupActionState::loading());
    const auto repository = ref().read(groupRepositoryProvider);
    const bool joined = co_await repository->joinById(group.id, group.inviteCode);
    if (!mounted()) co_return joined ? std::optional<Group>(group) : std::nullopt;
    if (joined) {
      ref().invalidate(myGroupsProvider);
      ref().invalidate(groupGlimpseProvider);
      ref().readNotifier(selectedGroupIdProvider).select(group.id);
    }
    setState(GroupActionState::data({}));
    co_return joined ? std::optional<Group>(group) : std::nullopt;
  } catch (...) {
    failure = std::current_exception();
  }
  if (mounted()) fail(failure);
  co_return std::nullopt;
}

Task<std::optional<Group>> GroupActions::create(QString name) {
  auto self = retain();
  std::exception_ptr failure;
  try {
    setState(GroupActionState::loading());
    const auto repository = ref().read(groupRepositoryProvider);
    const Group group = co_await repository->createGroup(name);
    if (!mounted()) co_return group;
    ref().invalidate(myGroupsProvider);
    ref().readNotifier(selectedGroupIdProvider).select(group.id);
    setState(GroupActionState::data({}));
    co_return group;
  } catch (...) {
    failure = std::current_exception();
  }
  if (mounted()) fail(failure);
  co_return std::nullopt;
}

Task<> GroupActions::write(std::function<Task<>(GroupRepository&)> action, std::function<void()> refresh,
                           bool rethrow) {
  auto self = retain();
  std::exception_ptr failure;
  try {
    setState(GroupActionState::loading());
    const auto repository = ref().read(groupRepositoryProvider);
    co_await action(*repository);
    if (!mounted()) co_return;
    refresh();
    setState(GroupActionState::data({}));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (mounted()) fail(failure);
  if (rethrow) std::rethrow_exception(failure);
}

Task<> GroupActions::deleteGroup(QString groupId) {
  return write([groupId](GroupRepository& repository) { return repository.deleteGroup(groupId); },
               [this] {
                 ref().invalidate(myGroupsProvider);
                 ref().readNotifier(selectedGroupIdProvider).select(std::nullopt);
               },
               false);
}

Task<> GroupActions::leave(QString groupId) {
  return write([groupId](GroupRepository& repository) { return repository.leaveGroup(groupId); },
               [this] {
                 ref().invalidate(myGroupsProvider);
                 ref().invalidate(groupGlimpseProvider);
                 ref().readNotifier(selectedGroupIdProvider).select(std::nullopt);
               },
               false);
}

Task<> GroupActions::upsertRule(GroupRule rule) {
  return write([rule](GroupRepository& repository) { return repository.upsertRule(rule); },
               [this] {
                 ref().invalidate(groupRulesProvider);
                 ref().invalidate(groupGlimpseProvider);
               },
               false);
}

Task<> GroupActions::deleteRule(QString ruleId) {
  return write([ruleId](GroupRepository& repository) { return repository.deleteRule(ruleId); },
               [this] {
                 ref().invalidate(groupRulesProvider);
                 ref().invalidate(groupGlimpseProvider);
               },
               false);
}

Task<> GroupActions::removeMember(QString membershipId) {
  return write([membershipId](GroupRepository& repository) { return repository.removeMember(membershipId); },
               [this] {
                 ref().invalidate(groupMembersProvider);
                 ref().invalidate(groupProgressProvider);
                 ref().invalidate(groupGlimpseProvider);
               },
               true);
}

Task<> GroupActions::setMemberAdmin(QString membershipId, bool value) {
  return write([membershipId, value](
                   GroupRepository& repository) { return repository.setMemberAdmin(membershipId, value); },
               [this] {
                 ref().invalidate(groupMembersProvider);
                 ref().invalidate(groupProgressProvider);
               },
               true);
}

Task<> GroupActions::runExclusionCheck(std::vector<GroupMember> members, std::vector<MemberProgress> progress,
                                       std::vector<GroupRule> rules) {
  auto self = retain();
  ProviderContainer* container = &ref().container();
  const auto repository = ref().read(groupRepositoryProvider);
  std::exception_ptr failure;
  try {
    co_await evaluateExclusions(std::move(members), std::move(progress), repository, std::move(rules));
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever was written, the lists show the server's view again.
  container->invalidate(groupMembersProvider);
  container->invalidate(groupProgressProvider);
  if (failure) std::rethrow_exception(failure);
}

const NotifierProvider<GroupActions> groupActionsProvider{{.name = "groupActionsProvider"}};

Task<> evaluateExclusions(std::vector<GroupMember> members, std::vector<MemberProgress> progress,
                          std::shared_ptr<GroupRepository> repository, std::vector<GroupRule> rules) {
  const ExclusionPlan plan = planExclusions(members, progress, rules, appClock().now());
  for (const QString& id : plan.reinstate) co_await repository->reinstateMember(id);
  if (plan.exclude) co_await repository->excludeMember(*plan.exclude);
}

}  // namespace pm
