#include "features/planning/data/exam_repository.h"

#include "core/async/clock.h"
#include "core/services/pb_client.h"
#include "core/store/open_box_safe.h"
#include "core/utils/log.h"
#include "features/planning/data/planning_push.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/domain/day_minutes.h"
#include "features/timer/data/session_repository.h"

#include <algorithm>

namespace pm {

namespace {
const QString kCollection = QStringLiteral("exam_blocks");
}

ExamRepository::ExamRepository(std::shared_ptr<PocketBase> pb, store::BoxStore& store)
    : _pb(std::move(pb)), _store(&store) {}

Task<> ExamRepository::init(store::BoxStore& store) {
  store.openBoxBehind<ExamBlock>(QString::fromLatin1(boxName));  // its records are read on a worker
  co_return;
}

std::shared_ptr<store::Box<ExamBlock>> ExamRepository::box() const {
  return _store->openedBox<ExamBlock>(QString::fromLatin1(boxName));
}

QList<ExamBlock> ExamRepository::getForDate(const QString& dateKey) const {
  QList<ExamBlock> out;
  box()->forEach([&](const store::BoxKey&, const ExamBlock& e) {
    if (e.dateKey == dateKey) out.append(e);
  });
  std::stable_sort(out.begin(), out.end(), [](const ExamBlock& a, const ExamBlock& b) { return a.startMin < b.startMin; });
  return out;
}

QList<ExamBlock> ExamRepository::getForMonth(int year, int month) const {
  const QString prefix = PlanningRepository::monthPrefix(year, month);
  QList<ExamBlock> out;
  box()->forEach([&](const store::BoxKey&, const ExamBlock& e) {
    if (e.dateKey.startsWith(prefix)) out.append(e);
  });
  return out;
}

Task<> ExamRepository::save(ExamBlock exam) {
  const bool isNew = !box()->containsKey(exam.id);
  box()->put(exam.id, exam);
  startPlanningUpsert(_pb, kCollection, exam.id, planningBody(exam), isNew, QStringLiteral("exam"), *_store);
  co_return;
}

Task<> ExamRepository::remove(QString id) {
  box()->remove(id);
  startPlanningDelete(_pb, kCollection, id, *_store);
  co_return;
}

Task<> ExamRepository::materializePastExams(SessionRepository& sessions) {
  const QDateTime now = appClock().now();
  const std::vector<ExamBlock> exams = box()->values();
  for (const ExamBlock& exam : exams) {
    const QDate day = dateFromKey(exam.dateKey);
    if (!day.isValid() || exam.endMin <= exam.startMin || exam.endMin > 1440 * 366 || exam.startMin < -1440 * 366) {
      if (_reported.insert(exam.id).second) logLine(QStringLiteral("[exam] skipped unreadable exam ") + exam.id);
      continue;
    }
    const QDateTime end = atDayMinute(day, static_cast<int>(exam.endMin));
    if (!(end < now)) continue;
    SaveSessionOptions options;
    options.mode = QStringLiteral("exam");
    options.topicId = exam.topicId;
    options.completedAt = end;
    options.dedupKey = QStringLiteral("exam:") + exam.id;
    co_await sessions.saveSession(true, (exam.endMin - exam.startMin) * 60, options);
  }
}

Task<> ExamRepository::clearAll() {
  box()->clear();
  co_return;
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<ExamRepository>);
const Provider<std::shared_ptr<ExamRepository>> examRepositoryProvider{
    [](Ref& ref) { return std::make_shared<ExamRepository>(ref.watch(pbClientProvider)); },
    {.name = "examRepositoryProvider"}};

}  // namespace pm
