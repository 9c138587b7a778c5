#include "features/planning/data/planning_repository.h"

#include "core/async/clock.h"
#include "core/services/pb_client.h"
#include "core/services/pb_ids.h"
#include "core/store/open_box_safe.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/planning/data/planning_push.h"

namespace pm {

namespace {
const QString kCollection = QStringLiteral("planned_hours");
}

PlanningRepository::PlanningRepository(std::shared_ptr<PocketBase> pb, store::BoxStore& store)
    : _pb(std::move(pb)), _store(&store) {}

Task<> PlanningRepository::init(store::BoxStore& store) {
  store.openBoxBehind<PlannedHours>(QString::fromLatin1(boxName));  // its records are read on a worker
  co_return;
}

std::shared_ptr<store::Box<PlannedHours>> PlanningRepository::box() const {
  return _store->openedBox<PlannedHours>(QString::fromLatin1(boxName));
}

QString PlanningRepository::monthPrefix(int year, int month) {
  return QString::number(year) + QLatin1Char('-') + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
}

QList<PlannedHours> PlanningRepository::getAll() const {
  QList<PlannedHours> out;
  box()->forEach([&](const store::BoxKey&, const PlannedHours& p) { out.append(p); });
  return out;
}

QList<PlannedHours> PlanningRepository::getForDate(const QString& dateKey) const {
  QList<PlannedHours> out;
  box()->forEach([&](const store::BoxKey&, const PlannedHours& p) {
    if (p.dateKey == dateKey) out.append(p);
  });
  return out;
}

QList<PlannedHours> PlanningRepository::getForMonth(int year, int month) const {
  const QString prefix = monthPrefix(year, month);
  QList<PlannedHours> out;
  box()->forEach([&](const store::BoxKey&, const PlannedHours& p) {
    if (p.dateKey.startsWith(prefix)) out.append(p);
  });
  return out;
}

Task<> PlanningRepository::setPeriod(QString dateKey, int period, std::optional<QString> topicId) {
  // Collected once, before any delete: two devices may each have set this half-day.
  QList<QString> old;
  box()->forEach([&](const store::BoxKey& key, const PlannedHours& p) {
    if (p.dateKey == dateKey && p.period == period) old.append(key.toString());
  });
  for (const QString& id : old) {
    box()->remove(id);
    startPlanningDelete(_pb, kCollection, id, *_store);
  }
  if (!topicId) co_return;
  PlannedHours plan;
  plan.id = pbId();
  plan.dateKey = dateKey;
  plan.topicId = *topicId;
  plan.period = period;
  box()->put(plan.id, plan);
  startPlanningUpsert(_pb, kCollection, plan.id, planningBody(plan), true, QStringLiteral("planning"), *_store);
}

Task<> PlanningRepository::deletePlansForTopic(QString topicId) {
  const QString today = LarchwellDateUtils::dateKey(appClock().now());
  QList<QString> ids;
  box()->forEach([&](const store::BoxKey& key, const PlannedHours& p) {
    if (p.topicId == topicId && p.dateKey >= today) ids.append(key.toString());
  });
  for (const QString& id : ids) {
    box()->remove(id);
    startPlanningDelete(_pb, kCollection, id, *_store);
  }
  co_return;
}

Task<> PlanningRepository::clearAll() {
  box()->clear();
  co_return;
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<PlanningRepository>);
const Provider<std::shared_ptr<PlanningRepository>> planningRepositoryProvider{
    [](Ref& ref) { return std::make_shared<PlanningRepository>(ref.watch(pbClientProvider)); },
    {.name = "planningRepositoryProvider", .autoDispose = true}};

}  // namespace pm
