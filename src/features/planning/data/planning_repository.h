#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/store/box_store.h"
#include "features/planning/domain/planned_hours.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace pm {

class PocketBase;

// The store of planned half-days: box `planned_hours`, mirrored to the collection `planned_hours`.
class PlanningRepository {
 public:
  static constexpr char boxName[] = "planned_hours";

  explicit PlanningRepository(std::shared_ptr<PocketBase> pb, store::BoxStore& store = store::appStore());

  static Task<> init(store::BoxStore& store = store::appStore());

  QList<PlannedHours> getAll() const;
  QList<PlannedHours> getForDate(const QString& dateKey) const;
  QList<PlannedHours> getForMonth(int year, int month) const;

  // Makes topicId the only plan of that half-day (a new record with a new id), or clears it.
  Task<> setPeriod(QString dateKey, int period, std::optional<QString> topicId = std::nullopt);
  // Deletes the topic's plans from today (calendar date) on; earlier ones stay.
  Task<> deletePlansForTopic(QString topicId);
  Task<> clearAll();

  // "2025-03": the prefix of a month's day keys.
  static QString monthPrefix(int year, int month);

 private:
  std::shared_ptr<store::Box<PlannedHours>> box() const;

  std::shared_ptr<PocketBase> _pb;
  store::BoxStore* _store;
};

extern const Provider<std::shared_ptr<PlanningRepository>> planningRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<PlanningRepository>);

}  // namespace pm
