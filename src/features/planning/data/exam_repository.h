#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/store/box_store.h"
#include "features/planning/domain/exam_block.h"

#include <QList>
#include <QString>

#include <memory>
#include <set>

namespace pm {

class PocketBase;
class SessionRepository;

// The store of exams: box `exam_blocks`, mirrored to the collection `exam_blocks`.
class ExamRepository {
 public:
  static constexpr char boxName[] = "exam_blocks";

  explicit ExamRepository(std::shared_ptr<PocketBase> pb, store::BoxStore& store = store::appStore());

  static Task<> init(store::BoxStore& store = store::appStore());

  // The day's exams by start minute.
  QList<ExamBlock> getForDate(const QString& dateKey) const;
  // The month's exams in key order.
  QList<ExamBlock> getForMonth(int year, int month) const;

  // Stores the exam; pushes a create when its id was not stored before, else an update.
  Task<> save(ExamBlock exam);
  // Deletes the exam here and on the backend; its study session stays.
  Task<> remove(QString id);
  // Saves one study session ("exam:" + id as dedup key) for every exam that has ended. An exam whose
  // day cannot be read or whose end is not after its start is skipped (logged once).
  Task<> materializePastExams(SessionRepository& sessions);
  Task<> clearAll();

 private:
  std::shared_ptr<store::Box<ExamBlock>> box() const;

  std::shared_ptr<PocketBase> _pb;
  store::BoxStore* _store;
  std::set<QString> _reported;  // skipped exams already logged: each run would repeat them
};

extern const Provider<std::shared_ptr<ExamRepository>> examRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<ExamRepository>);

}  // namespace pm
