#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/screen_time/domain/app_usage_record.h"

#include <QList>
#include <QString>

namespace pm {

// Today's usage straight from the tracker's totals, largest first, without the login window.
Task<QList<AppUsageEntry>> macUsageToday();
extern const FutureProvider<QList<AppUsageEntry>> macUsageTodayProvider;

// Whether the tracker runs.
extern const FutureProvider<bool> macTrackerRunningProvider;

// The display name of an application key, asked of the host once per key and run. A failed lookup
// gives the key itself, not remembered, so the next call asks again.
Task<QString> resolveAppName(QString bundleId);

// Forgets the remembered names (tests).
void clearAppNameCacheForTests();

}  // namespace pm
