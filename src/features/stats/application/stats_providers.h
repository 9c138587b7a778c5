#pragma once

#include "core/di/di.h"
#include "core/domain/category_progress.h"
#include "features/stats/domain/study_figures.h"
#include "features/stats/domain/study_stats.h"
#include "features/stats/domain/usage_summary.h"
#include "features/timer/domain/session.h"

#include <QList>

#include <vector>

namespace pm {

// The study figures. Each reads the stored cut-off hour when it computes; all recompute when the
// sessions revision changes.
extern const FutureProvider<UsageSummary> statsSummaryProvider;
extern const FutureProvider<CategoryProgress> studyProgressProvider;
PELLMOOR_EXTERN_FUTURE_PROVIDER(CategoryProgress);
extern const Provider<std::vector<Session>> studySessionsProvider;
// The study sessions' spans, converted once for the figures below.
extern const Provider<StudySpans> studySpansProvider;
extern const Provider<StudyStats> studyStatsProvider;
extern const ProviderFamily<StudyBreakdown, StudyView> studyBreakdownForProvider;
// true: by weekday (7 bins); false: by clock hour (24 bins).
extern const ProviderFamily<QList<int>, bool> studyRhythmProvider;
extern const FutureProvider<QList<StudyAppUsage>> studyAppsProvider;

// The body of studyProgressProvider.
Task<CategoryProgress> studyProgress(Ref& ref);

// The applications in front during the study sessions of the last seven days, most used first; the
// usage channel is not asked when there was no study.
Task<QList<StudyAppUsage>> studyAppsUsedWhileStudying(std::vector<Session> sessions);

}  // namespace pm
