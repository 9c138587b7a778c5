#include "features/screen_time/application/categorized_usage_providers.h"

namespace pm {

const FutureProvider<QList<AppUsageEntry>> usageFeedProvider{
    [](Ref&) -> Task<QList<AppUsageEntry>> { co_return QList<AppUsageEntry>{}; }, {.name = "usageFeedProvider"}};

const FutureProvider<QList<CategorizedUsage>> categorizedUsageProvider{
    [](Ref&) -> Task<QList<CategorizedUsage>> { co_return QList<CategorizedUsage>{}; },
    {.name = "categorizedUsageProvider"}};

const FutureProvider<double> softFocusSyncProvider{[](Ref&) -> Task<double> { co_return 0.0; },
                                                   {.name = "softFocusSyncProvider"}};

}  // namespace pm
