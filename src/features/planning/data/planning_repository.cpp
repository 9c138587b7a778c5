#include "features/planning/data/planning_repository.h"

#include "core/store/open_box_safe.h"
#include "features/planning/domain/planned_hours.h"

namespace pm {

Task<> PlanningRepository::init() { co_await store::openBoxSafe<PlannedHours>(QStringLiteral("planned_hours")); }

}  // namespace pm
