#pragma once

#include "core/services/remote_timer_state.h"

#include <QString>

#include <optional>

namespace pm {

// How far ahead of this device's clock another device's instants may be.
inline constexpr qint64 kAllowedSkewSeconds = 60;

// Why a state published by another device cannot be used, or none when it is sound. A sound state is
// the signed-in user's (none signed in: never sound), has a known status and mode, no negative number
// and a length that fits an int, a length when it is a running countdown, and no start or publication
// instant more than kAllowedSkewSeconds ahead of now. The first rule broken gives the reason.
std::optional<QString> remoteStateProblem(const RemoteTimerState& remote, const std::optional<QString>& signedInUser,
                                          qint64 now);

}  // namespace pm
