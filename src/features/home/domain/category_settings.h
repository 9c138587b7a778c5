#pragma once

#include "core/constants/colors.h"
#include "core/domain/focus_mode.h"
#include "core/domain/tracking_category.h"
#include "core/store/type_adapter.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace pm {

// The per-user settings record (box `category_settings`, key "settings"; backend `user_settings`).
// Fields are in the adapter's order; the comments give the user_settings keys.
struct CategorySettings {
  bool studyEnabled = true;                  // study_enabled
  bool sleepEnabled = true;                  // sleep_enabled
  bool sportEnabled = false;                 // sport_enabled
  bool screenTimeEnabled = false;            // screen_time_enabled
  int studyDailyTargetMinutes = 120;         // study_daily_target
  int sleepTargetMinutes = 480;              // sleep_target
  int sleepBedtimeHour = 23;                 // sleep_bedtime_hour
  int sleepWakeHour = 7;                     // sleep_wake_hour
  int sportWeeklyTargetMinutes = 150;        // sport_weekly_target
  int screenTimeDailyTargetMinutes = 120;    // screen_time_daily_target
  QMap<QString, Argb> sportColors;           // sport_colors: sport type -> colour
  bool notifyOnSessionComplete = true;       // notify_on_session_complete
  bool notifyTimerOngoing = true;            // notify_timer_ongoing
  QStringList workWindows;                   // work_windows: TimeWindow codes
  QStringList screenTimeWindows;             // screen_time_windows: TimeWindow codes
  bool sleepFromScreen = false;              // sleep_from_screen
  QStringList screenTimeCountedKeys;         // screen_time_counted_keys
  QStringList focusCountedKeys;              // focus_counted_keys
  int dayCutoffHour = 3;                     // day_cutoff_hour
  bool healthUseForSleep = false;            // health_use_for_sleep
  bool healthUseForWorkouts = false;         // health_use_for_workouts
  int planMiddayHour = 13;                   // plan_midday_hour
  QString focusModeName = QStringLiteral("normal");  // focus_mode
  QMap<QString, int> modeTargets;            // mode_targets: "<mode>:<category>" -> minutes

  // "blocus" and "holidays" by exact name, anything else normal.
  FocusMode focusMode() const;

  // The target in minutes in force (per day; per week for sport) in the current mode.
  int targetFor(TrackingCategory category) const;
  // The modeTargets entry when present (a negative one counts as 0), else the built-in value.
  int targetForMode(TrackingCategory category, FocusMode mode) const;
  // "<mode name>:<category name>", e.g. "blocus:screenTime".
  static QString modeTargetKey(FocusMode mode, TrackingCategory category);
  // The built-in target of a category in a mode.
  static int builtInTarget(TrackingCategory category, FocusMode mode);

  // An independent copy (the lists and maps are values, so a plain copy never shares changes).
  CategorySettings clone() const { return *this; }

  bool operator==(const CategorySettings&) const = default;
};

}  // namespace pm

namespace pm::store {

// Type id 12. Writes the 24 fields by number; reading needs fields 0 to 9, the others fall back to
// their read defaults, and a field of another kind fails the decoding.
template <>
struct TypeAdapter<CategorySettings> {
  static constexpr quint8 typeId = 12;
  static constexpr int fieldCount = 24;
  static void write(const CategorySettings& settings, FieldTable& out);
  static CategorySettings read(const FieldTable& in);
};

}  // namespace pm::store

namespace pm {
using CategorySettingsAdapter = store::TypeAdapter<CategorySettings>;
}  // namespace pm
