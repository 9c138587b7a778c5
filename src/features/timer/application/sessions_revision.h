#pragma once

#include "core/di/di.h"

namespace pm {

// A counter from 0, kept for the life of the container. Its value means nothing of its own: a change
// tells the views built from the `sessions` box (timelines, study statistics) that sessions changed,
// so they recompute. Writers bump it and do not need to know those views.
extern const StateProvider<int> sessionsRevisionProvider;

// Sets the counter to its value plus 1: from a state holder or provider, or from the container.
void bumpSessionsRevision(Ref& ref);
void bumpSessionsRevision(ProviderContainer& container);

}  // namespace pm
