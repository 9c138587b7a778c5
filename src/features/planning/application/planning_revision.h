#pragma once

#include "core/di/di.h"

namespace pm {

// A counter from 0, kept for the life of the container. The store does not notify, so planning edits
// bump it and planning views watch it; its value means nothing of its own.
extern const StateProvider<int> planningRevisionProvider;

// Sets the counter to its value plus 1: from a state holder or provider, or from the container.
void bumpPlanningRevision(Ref& ref);
void bumpPlanningRevision(ProviderContainer& container);

}  // namespace pm
