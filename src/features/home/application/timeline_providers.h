#pragma once

#include "core/di/di.h"
#include "core/domain/timeline_entry.h"
#include "features/home/application/timeline_data.h"
#include "features/home/domain/planned_work.h"

#include <optional>
#include <vector>

namespace pm {

// The home strip's entries, two days back to the end of tomorrow, sorted by start. The store does not
// notify: writers of sessions and nights invalidate it (or bump the sessions revision, which it watches).
extern const FutureProvider<std::vector<TimelineEntry>> todayTimelineProvider;
// The 29 day columns, 14 days back to 14 days ahead; column 14 is today.
extern const FutureProvider<EntryColumns> weekTimelineProvider;
// The next planned study block or exam of today; none when nothing is left. It does not follow the
// clock on its own.
extern const Provider<std::optional<PlannedWork>> plannedWorkTodayProvider;
// The hour (5 to 10) at which the user's day usually starts: the newest night's wake hour, else 7.
extern const Provider<int> dayStartHourProvider;

}  // namespace pm
