#include "features/planning/data/planning_push.h"

#include "core/async/task.h"
#include "core/services/pb_sync.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/store/record_table.h"

namespace pm {

Json planningBody(const Topic& topic) { return store::recordUploadBody<Json>(topic); }
Json planningBody(const PlannedHours& plan) { return store::recordUploadBody<Json>(plan); }
Json planningBody(const ExamBlock& exam) { return store::recordUploadBody<Json>(exam); }

void startPlanningUpsert(const std::shared_ptr<PocketBase>& pb, QString collection, QString id, Json body, bool isNew,
                         QString label) {
  if (!pb) return;
  startDetached(pbUpsertRecord(pb, std::move(collection), std::move(id), std::move(body), isNew, std::move(label)));
}

void startPlanningDelete(const std::shared_ptr<PocketBase>& pb, QString collection, QString id) {
  if (!pb) return;
  startDetached(pbDeleteRecord(pb, std::move(collection), std::move(id)));
}

}  // namespace pm
