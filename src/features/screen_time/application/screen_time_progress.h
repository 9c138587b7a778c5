#pragma once

#include "core/di/di.h"
#include "core/domain/category_progress.h"

#include <QList>

namespace pm {

// The screen-time progress of a day's counted seconds against the limit, with the seven history
// values (oldest first, today last); target in minutes.
CategoryProgress screenTimeProgressFrom(int targetMinutes, double countedSeconds,
                                        const QList<double>& history);

// The screen-time category's progress; computing it sends today's counted total to the backend.
extern const FutureProvider<CategoryProgress> screenTimeProgressProvider;
PELLMOOR_EXTERN_FUTURE_PROVIDER(CategoryProgress);

}  // namespace pm
