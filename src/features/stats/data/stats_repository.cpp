#include "features/stats/data/stats_repository.h"

#include "core/async/clock.h"
#include "features/stats/domain/study_figures.h"
#include "features/timer/data/session_repository.h"

namespace pm {

Task<UsageSummary> StatsRepository::getSummary(int cutoffHour) const {
  co_return computeUsageSummary(StudySpans(_sessions->getAll()), cutoffHour, appClock().now());
}

PELLMOOR_MAKE_PROVIDER(std::shared_ptr<StatsRepository>);
const Provider<std::shared_ptr<StatsRepository>> statsRepositoryProvider{
    [](Ref& ref) { return std::make_shared<StatsRepository>(ref.watch(sessionRepositoryProvider)); },
    {.name = "statsRepositoryProvider"}};

}  // namespace pm
