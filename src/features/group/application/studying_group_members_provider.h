#pragma once

#include "core/async/clock.h"
#include "core/di/di.h"
#include "features/group/domain/group_records.h"

#include <vector>

namespace pm {

// The other members of all my groups whose timer runs now. Refreshed by every timer-state event of
// another user (on a subscription of its own, which outlives the timer sync's) and at the latest
// 20 seconds after each build, on the app clock.
extern const FutureProvider<std::vector<GroupMember>> studyingGroupMembersProvider;

inline constexpr Millis kStudyingMembersRefresh{20'000};

}  // namespace pm
