#pragma once

#include "core/constants/colors.h"
#include "core/di/di.h"
#include "core/domain/timeline_entry.h"
#include "features/home/domain/category_settings.h"
#include "features/home/domain/planned_work.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace pm {

// The home strip's entries and the 29-day week timeline; empty until the timelines are wired in. Both
// recompute when the sessions revision changes.
extern const FutureProvider<std::vector<TimelineEntry>> todayTimelineProvider;
extern const FutureProvider<std::vector<TimelineEntry>> weekTimelineProvider;

class ExamRepository;
class PlanningRepository;
class TopicRepository;

// Today's placed blocks (in every focus mode) and exams by start; the first whose end is after `now`.
std::optional<PlannedWork> plannedWorkAt(const QDateTime& now, const CategorySettings& settings,
                                         const TopicRepository& topics, const PlanningRepository& plans,
                                         const ExamRepository& exams);

// Today's planned work under way, else the next; none when nothing is left. Recomputes with the
// planning and the settings, not with the clock.
extern const Provider<std::optional<PlannedWork>> plannedWorkTodayProvider;

}  // namespace pm
