#include "features/group/application/studying_group_members_provider.h"

namespace pm {

const FutureProvider<std::vector<GroupMember>> studyingGroupMembersProvider{
    [](Ref&) -> Task<std::vector<GroupMember>> { co_return std::vector<GroupMember>{}; },
    {.name = "studyingGroupMembersProvider"}};

}  // namespace pm
