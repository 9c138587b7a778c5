#pragma once

#include "core/services/pocketbase/pb_types.h"
#include "core/store/box_store.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"

#include <QString>

#include <memory>

namespace pm {

class PocketBase;

// The backend bodies of the planning records (the shared upsert adds the id and the user).
Json planningBody(const Topic& topic);
Json planningBody(const PlannedHours& plan);
Json planningBody(const ExamBlock& exam);

// Start the shared gated writes without waiting, the record marked pending in the store's outbox until
// the server accepted it; nothing without a backend client.
void startPlanningUpsert(const std::shared_ptr<PocketBase>& pb, QString collection, QString id, Json body, bool isNew,
                         QString label, store::BoxStore& store);
void startPlanningDelete(const std::shared_ptr<PocketBase>& pb, QString collection, QString id,
                         store::BoxStore& store);

}  // namespace pm
