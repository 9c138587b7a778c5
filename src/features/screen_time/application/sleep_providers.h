#pragma once

#include "core/di/di.h"
#include "core/domain/category_progress.h"
#include "features/screen_time/domain/sleep_record.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace pm {

// The sleep category's figures from the stored nights; target in minutes per night.
CategoryProgress sleepProgressFrom(int targetMinutes, const QList<std::optional<SleepRecord>>& last7Days,
                                   const std::optional<SleepRecord>& lastNight, const std::vector<SleepRecord>& all);

// Runs the night detection, then computes the sleep progress (untracked when sleep is off).
extern const FutureProvider<CategoryProgress> sleepProgressProvider;
PELLMOOR_EXTERN_FUTURE_PROVIDER(CategoryProgress);
// Where last night's record came from, as a short text; none when unknown or no night.
extern const FutureProvider<std::optional<QString>> lastNightSleepSourceProvider;

}  // namespace pm
