#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/stats/domain/usage_summary.h"

#include <memory>

namespace pm {

class SessionRepository;

// Study figures over every stored session; nothing is stored.
class StatsRepository {
 public:
  explicit StatsRepository(std::shared_ptr<SessionRepository> sessions) : _sessions(std::move(sessions)) {}

  Task<UsageSummary> getSummary(int cutoffHour) const;

 private:
  std::shared_ptr<SessionRepository> _sessions;
};

extern const Provider<std::shared_ptr<StatsRepository>> statsRepositoryProvider;
PELLMOOR_EXTERN_PROVIDER(std::shared_ptr<StatsRepository>);

}  // namespace pm
