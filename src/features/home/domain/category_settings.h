#pragma once

#include "core/constants/colors.h"
#include "core/domain/focus_mode.h"
#include "core/domain/tracking_category.h"
#include "core/store/box.h"
#include "core/store/record_table.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace pm {

// The per-user settings record (box `category_settings`, key "settings"; backend `user_settings`).
// Fields are in the adapter's order; the adapter's table gives their user_settings keys.
struct CategorySettings {
  bool studyEnabled = true;
  bool sleepEnabled = true;
  bool sportEnabled = false;
  bool screenTimeEnabled = false;
  int studyDailyTargetMinutes = 120;
  int sleepTargetMinutes = 480;
  int sleepBedtimeHour = 23;
  int sleepWakeHour = 7;
  int sportWeeklyTargetMinutes = 150;
  int screenTimeDailyTargetMinutes = 120;
  QMap<QString, Argb> sportColors;  // sport type -> colour
  bool notifyOnSessionComplete = true;
  bool notifyTimerOngoing = true;
  QStringList workWindows;        // TimeWindow codes
  QStringList screenTimeWindows;  // TimeWindow codes
  bool sleepFromScreen = false;
  QStringList screenTimeCountedKeys;
  QStringList focusCountedKeys;
  int dayCutoffHour = 3;
  bool healthUseForSleep = false;
  bool healthUseForWorkouts = false;
  int planMiddayHour = 13;
  QString focusModeName = QStringLiteral("normal");
  QMap<QString, int> modeTargets;  // "<mode>:<category>" -> minutes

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

// Type id 12. Reading needs fields 0 to 9; the others fall back to the defaults above, and a field of
// another kind fails the decoding.
template <>
struct TypeAdapter<CategorySettings> : RecordTable<CategorySettings> {
  static constexpr quint8 typeId = 12;
  static constexpr auto columns = std::tuple{
      column(0, &CategorySettings::studyEnabled, Presence::Required, "study_enabled"),
      column(1, &CategorySettings::sleepEnabled, Presence::Required, "sleep_enabled"),
      column(2, &CategorySettings::sportEnabled, Presence::Required, "sport_enabled"),
      column(3, &CategorySettings::screenTimeEnabled, Presence::Required, "screen_time_enabled"),
      column(4, &CategorySettings::studyDailyTargetMinutes, Presence::Required, "study_daily_target"),
      column(5, &CategorySettings::sleepTargetMinutes, Presence::Required, "sleep_target"),
      column(6, &CategorySettings::sleepBedtimeHour, Presence::Required, "sleep_bedtime_hour"),
      column(7, &CategorySettings::sleepWakeHour, Presence::Required, "sleep_wake_hour"),
      column(8, &CategorySettings::sportWeeklyTargetMinutes, Presence::Required, "sport_weekly_target"),
      column(9, &CategorySettings::screenTimeDailyTargetMinutes, Presence::Required,
             "screen_time_daily_target"),
      column(10, &CategorySettings::sportColors, Presence::Optional, "sport_colors"),
      column(11, &CategorySettings::notifyOnSessionComplete, Presence::Optional,
             "notify_on_session_complete"),
      column(12, &CategorySettings::notifyTimerOngoing, Presence::Optional, "notify_timer_ongoing"),
      column(13, &CategorySettings::workWindows, Presence::Optional, "work_windows"),
      column(14, &CategorySettings::screenTimeWindows, Presence::Optional, "screen_time_windows"),
      column(15, &CategorySettings::sleepFromScreen, Presence::Optional, "sleep_from_screen"),
      column(16, &CategorySettings::screenTimeCountedKeys, Presence::Optional, "screen_time_counted_keys"),
      column(17, &CategorySettings::focusCountedKeys, Presence::Optional, "focus_counted_keys"),
      column(18, &CategorySettings::dayCutoffHour, Presence::Optional, "day_cutoff_hour"),
      column(19, &CategorySettings::healthUseForSleep, Presence::Optional, "health_use_for_sleep"),
      column(20, &CategorySettings::healthUseForWorkouts, Presence::Optional, "health_use_for_workouts"),
      column(21, &CategorySettings::planMiddayHour, Presence::Optional, "plan_midday_hour"),
      column(22, &CategorySettings::focusModeName, Presence::Optional, "focus_mode"),
      column(23, &CategorySettings::modeTargets, Presence::Optional, "mode_targets"),
  };
  static constexpr auto schema = schemaOf(columns);
};

// Made once, in home_boxes.cpp.
extern template class Box<CategorySettings>;

}  // namespace pm::store

namespace pm {
using CategorySettingsAdapter = store::TypeAdapter<CategorySettings>;
}  // namespace pm
