#pragma once

#include "core/constants/colors.h"
#include "core/domain/category_progress.h"
#include "core/domain/tracking_category.h"
#include "features/home/domain/category_settings.h"
#include "features/home/domain/time_window.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pm {

// The rules of the time-window editor. Every one returns a new list; none sorts or merges, and no
// window handed on lies outside 0..1,440.
namespace WindowEdits {
inline constexpr TimeWindow kAdded{540, 720};

// The list with 09:00-12:00 appended, whatever it already holds.
QList<TimeWindow> add(QList<TimeWindow> windows);
// The list without window `index` (unchanged for an index outside it).
QList<TimeWindow> remove(QList<TimeWindow> windows, int index);
// A window with a new start (`isStart`) or end picked: when the end would not be after the start, the
// other side moves to an hour from the picked one, within the day.
TimeWindow pick(TimeWindow window, bool isStart, int minute);
// The list with window `index` given a picked start or end.
QList<TimeWindow> pickIn(QList<TimeWindow> windows, int index, bool isStart, int minute);
// The minutes from the end of window `index` to the start of the next one (negative when they overlap).
int breakAfter(const QList<TimeWindow>& windows, int index);
// The sum of every window's length; overlapping windows count each.
int totalMinutes(const QList<TimeWindow>& windows);
// "HH:MM" of a minute of the day (1,440 reads 24:00).
QString clockText(int minute);
}  // namespace WindowEdits

// The note shown before a category is turned on, or none when it turns on at once.
std::optional<QString> categoryEnableWarning(TrackingCategory category, bool screenTimeEnabled);

// What the progress header shows for a selection: the index of the day, its fraction, its label and the
// colour of the bar and percentage.
struct HeaderSelection {
  int index = 0;
  double value = 0;
  QString label;
  Argb color = 0;
  bool operator==(const HeaderSelection&) const = default;
};
// With no selection (or one outside the history) the last day, today, is selected.
HeaderSelection headerSelection(const CategoryProgress& progress, std::optional<int> selected);

// A set of keys that keeps the order of its first listing and puts a key added later at the end
// (a key removed and added again goes last).
class OrderedKeys {
 public:
  OrderedKeys() = default;
  explicit OrderedKeys(const QStringList& keys);
  void set(const QString& key, bool present);
  bool contains(const QString& key) const { return _keys.contains(key); }
  const QStringList& list() const { return _keys; }

 private:
  QStringList _keys;
};

// The values of the category set-up, as the screen holds them until "Finish".
struct SetupValues {
  int bedtimeHour = 23;
  int wakeHour = 7;
  int sportWeeklyMin = 150;
  int stDailyLimitMin = 120;
  OrderedKeys stCountedKeys;
  OrderedKeys focusKeys;

  static SetupValues from(const CategorySettings& settings);
  // The hours from bedtime to wake-up around the clock; equal hours give 0.
  int sleepMinutes() const;
};

// The change "Finish" makes to the settings record for a category (none for study).
std::function<void(CategorySettings&)> setupChange(TrackingCategory category, const SetupValues& values);

}  // namespace pm
