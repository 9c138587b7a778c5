#pragma once

#include "core/di/di.h"
#include "core/domain/category_progress.h"
#include "features/stats/domain/usage_summary.h"

namespace pm {

// The study summary and the study progress. Until the statistics are wired in they answer an empty
// summary and an untracked study progress. Both recompute when the sessions revision changes.
extern const FutureProvider<UsageSummary> statsSummaryProvider;
extern const FutureProvider<CategoryProgress> studyProgressProvider;

}  // namespace pm
