#pragma once

#include "core/constants/route_paths.h"
#include "core/widgets/provider_watcher.h"
#include "features/home/domain/category_settings.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"
#include "features/home/presentation/day_repartition_cell.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QPointer>

#include <optional>
#include <vector>

namespace pm {

class AppRouter;
class ExamRepository;
class PlanningRepository;
class TopicRepository;

// One day of the coming week as the preview shows it.
struct WeekPreviewDay {
  QDate date;
  bool isToday = false;
  QList<PlannedHours> plans;
  QList<ExamBlock> exams;  // by start
  std::optional<Topic> morning;
  std::optional<Topic> afternoon;
  QList<RepartitionSlice> slices;
};

// Every stored topic by id, archived ones included.
QHash<QString, Topic> topicsById(const TopicRepository& topics);

// Today and the six calendar days after it (the day cut-off hour plays no part), read from the stores.
std::vector<WeekPreviewDay> planningWeekDays(const QDateTime& now, const QHash<QString, Topic>& topics,
                                             const PlanningRepository& plans, const ExamRepository& exams,
                                             const CategorySettings& settings);

// What a day's bubble says: its planned topics in the leading topic's colour, else "Nothing planned" in
// the muted colour.
struct WeekPreviewBubble {
  QString title;
  QString detail;
  QColor color;
};
WeekPreviewBubble planningDayBubble(const WeekPreviewDay& day, const QColor& muted);

// The card itself for given days: a title row and seven day squares with a bubble each.
class PlanningWeekCard : public QFrame {
  Q_OBJECT
 public:
  PlanningWeekCard(const std::vector<WeekPreviewDay>& days, const QHash<QString, Topic>& topics,
                   QWidget* parent = nullptr);
  // Whether a day's bubble was opened by a long press since the last call.
  bool takeLongPress();

 private:
  bool _longPressed = false;
};

// The home card with the coming week's plan: "Study plan" and seven day squares with a bubble each.
// Absent in holidays mode; a tap opens the study plan screen.
class PlanningWeekPreview : public ConsumerWidget {
  Q_OBJECT
 public:
  static inline const QString kPlanRoute = QString(route_paths::studyPlan);

  explicit PlanningWeekPreview(AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                               QWidget* parent = nullptr);

  // The days of the last build (tests).
  const std::vector<WeekPreviewDay>& days() const { return _days; }

 Q_SIGNALS:
  // A tap on the card (besides pushing the plan route when there is a router).
  void openPlanRequested();

 protected:
  void build(WidgetRef& ref) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<AppRouter> _router;
  PlanningWeekCard* _content = nullptr;
  std::vector<WeekPreviewDay> _days;
  bool _pressed = false;
};

}  // namespace pm
