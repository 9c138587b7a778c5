#pragma once

#include "core/di/di.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/categorized_usage.h"

#include <QList>

namespace pm {

// Today's stored usage of all sources, merged per application key, largest first.
extern const FutureProvider<QList<AppUsageEntry>> usageFeedProvider;

// Today's usage grouped by app category and subcategory.
extern const FutureProvider<QList<CategorizedUsage>> categorizedUsageProvider;

// Today's soft-focus seconds; computing it rewrites today's soft study sessions.
extern const FutureProvider<double> softFocusSyncProvider;

}  // namespace pm
