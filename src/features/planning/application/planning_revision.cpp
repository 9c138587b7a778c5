#include "features/planning/application/planning_revision.h"

namespace pm {

const StateProvider<int> planningRevisionProvider{[](Ref&) { return 0; }, {.name = "planningRevisionProvider"}};

namespace {
int next(const int& revision) { return revision + 1; }
}  // namespace

void bumpPlanningRevision(Ref& ref) { ref.readNotifier(planningRevisionProvider).update(next); }

void bumpPlanningRevision(ProviderContainer& container) { container.notifier(planningRevisionProvider).update(next); }

}  // namespace pm
