#include "features/planning/data/planning_push.h"

#include "core/async/task.h"
#include "core/services/sync_outbox.h"
#include "core/store/record_table.h"

namespace pm {

Json planningBody(const Topic& topic) { return store::recordUploadBody<Json>(topic); }
Json planningBody(const PlannedHours& plan) { return store::recordUploadBody<Json>(plan); }
Json planningBody(const ExamBlock& exam) { return store::recordUploadBody<Json>(exam); }

void startPlanningUpsert(const std::shared_ptr<PocketBase>& pb, QString collection, QString id, Json body, bool isNew,
                         QString label, store::BoxStore& store) {
  if (!pb) return;
  pushUpsert(pb, std::move(collection), std::move(id), std::move(body), isNew, std::move(label), store);
}

void startPlanningDelete(const std::shared_ptr<PocketBase>& pb, QString collection, QString id,
                         store::BoxStore& store) {
  if (!pb) return;
  pushDelete(pb, std::move(collection), std::move(id), store);
}

}  // namespace pm
