#include "features/group/application/studying_group_members_provider.h"

#include "core/services/pb_client.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/refresh_gate.h"
#include "features/group/data/group_repository.h"

namespace pm {

const FutureProvider<std::vector<GroupMember>> studyingGroupMembersProvider{
    [](Ref& ref) -> Task<std::vector<GroupMember>> {
      // Another account, or none, sees other members.
      ref.watch(authStateProvider.select(&signedInUserId));
      const auto repository = ref.watch(groupRepositoryProvider);
      const auto pb = ref.watch(pbClientProvider);
      auto gate = RefreshGate::attach(ref);
      if (pb->authStore().isValid()) {
        std::weak_ptr<RefreshGate> weak = gate;
        auto onEvent = [weak](const RealtimeEvent&) {
          if (const auto self = weak.lock()) self->trigger();
        };
        SubscribeOptions options;
        options.filter =
            pb->filter(QStringLiteral("user != {:uid}"), {{QStringLiteral("uid"), pb->authStore().userId()}});
        // A failed subscription fails the list.
        gate->hold(co_await pb->collection(QStringLiteral("timer_state"))
                       .subscribe(QStringLiteral("*"), onEvent, options));
        gate->refreshAfter(kStudyingMembersRefresh);
      }
      auto members = co_await repository->fetchStudyingMembers();
      gate->fetched();
      co_return members;
    },
    {.name = "studyingGroupMembersProvider", .autoDispose = true}};

}  // namespace pm
