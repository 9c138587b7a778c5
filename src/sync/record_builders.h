#pragma once

#include "core/services/pocketbase/pb_types.h"
#include "core/utils/error.h"
#include "features/home/domain/category_settings.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"
#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/domain/saved_location.h"
#include "features/timer/domain/session.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Builders from a backend record (its id and field values, as JSON) to the local record of the matching
// box. Each is a pure function of its input; only the session and sleep builders read the clock, for
// an instant the record lacks. Values are read leniently (core/utils/json_read.h): an odd value is
// converted, never refused, except where a builder says it fails; it then throws RecordBuildError and
// the caller skips the record. A key the record lacks (absent or null) leaves the local record's
// default, so a record from another writer hides nothing.
namespace pm::sync {

// A backend record holding a value of a type its builder cannot accept.
class RecordBuildError : public Error {
 public:
  using Error::Error;
};

// A backend instant: ISO-8601 with "T" or a space between date and time, any number of fractional
// digits (milliseconds kept), and "Z", an offset or none (then UTC, as the backend stores it). In local
// time; nothing when the text is not such an instant (a bare date is not one).
std::optional<QDateTime> serverDateTime(const QString& text);

CategorySettings settingsFromRecord(const Json& record, const std::optional<CategorySettings>& existing);
Session sessionFromRecord(const Json& record);
SavedLocation savedLocationFromRecord(const Json& record);
Topic topicFromRecord(const Json& record);
PlannedHours plannedHoursFromRecord(const Json& record);
ExamBlock examBlockFromRecord(const Json& record);
SleepRecord sleepRecordFromRecord(const Json& record);
// The usage record has no id field: the caller stores it under the record id.
AppUsageRecord appUsageFromRecord(const Json& record);
AppCategory appCategoryFromRecord(const Json& record);
AppSubcategory appSubcategoryFromRecord(const Json& record);
AppCategoryRule appRuleFromRecord(const Json& record);

}  // namespace pm::sync
