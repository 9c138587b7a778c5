#pragma once

#include "core/di/di.h"
#include "features/group/domain/group_member.h"

#include <vector>

namespace pm {

// The members of the user's groups who are studying now; no members until groups are wired in.
extern const FutureProvider<std::vector<GroupMember>> studyingGroupMembersProvider;

}  // namespace pm
