#include "features/planning/data/planning_push.h"

#include "core/async/task.h"
#include "core/services/pb_sync.h"
#include "core/services/pocketbase/pocketbase.h"
#include "core/store/record_table.h"

namespace pm {

namespace {
template <typename T>
Json bodyOf(const T& record) {
  Json body = store::recordJson<Json>(record);
  body.erase("id");
  return body;
}
}  // namespace

Json planningBody(const Topic& topic) { return bodyOf(topic); }
Json planningBody(const PlannedHours& plan) { return bodyOf(plan); }
Json planningBody(const ExamBlock& exam) { return bodyOf(exam); }

void startPlanningUpsert(const std::shared_ptr<PocketBase>& pb, QString collection, QString id, Json body, bool isNew,
                         QString label) {
  if (!pb) return;
  // The client stays alive in the task's frame until the write is done.
  startDetached([](std::shared_ptr<PocketBase> client, QString c, QString i, Json b, bool n, QString l) -> Task<> {
    co_await pbUpsertRecord(*client, std::move(c), std::move(i), std::move(b), n, std::move(l));
  }(pb, std::move(collection), std::move(id), std::move(body), isNew, std::move(label)));
}

void startPlanningDelete(const std::shared_ptr<PocketBase>& pb, QString collection, QString id) {
  if (!pb) return;
  startDetached([](std::shared_ptr<PocketBase> client, QString c, QString i) -> Task<> {
    co_await pbDeleteRecord(*client, std::move(c), std::move(i));
  }(pb, std::move(collection), std::move(id)));
}

}  // namespace pm
