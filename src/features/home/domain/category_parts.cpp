#include "features/home/domain/category_parts.h"

#include "core/domain/limit_color.h"

#include <algorithm>
#include <cmath>

namespace pm {

namespace WindowEdits {

namespace {
int withinDay(int minute) { return std::clamp(minute, 0, TimeWindow::minutesPerDay); }
}  // namespace

QList<TimeWindow> add(QList<TimeWindow> windows) {
  windows.append(kAdded);
  return windows;
}

QList<TimeWindow> remove(QList<TimeWindow> windows, int index) {
  if (index >= 0 && index < windows.size()) windows.removeAt(index);
  return windows;
}

TimeWindow pick(TimeWindow window, bool isStart, int minute) {
  // A stored window may come from elsewhere and lie outside the day: both sides are brought in.
  int s = withinDay(isStart ? minute : window.start);
  int e = withinDay(isStart ? window.end : minute);
  if (e <= s) {
    if (isStart) e = std::min(s + 60, TimeWindow::minutesPerDay);
    else s = std::max(e - 60, 0);
  }
  return {s, e};
}

QList<TimeWindow> pickIn(QList<TimeWindow> windows, int index, bool isStart, int minute) {
  if (index >= 0 && index < windows.size()) windows[index] = pick(windows[index], isStart, minute);
  return windows;
}

int breakAfter(const QList<TimeWindow>& windows, int index) {
  if (index < 0 || index + 1 >= windows.size()) return 0;
  return windows[index + 1].start - windows[index].end;
}

int totalMinutes(const QList<TimeWindow>& windows) {
  int total = 0;
  for (const TimeWindow& w : windows) total += w.end - w.start;
  return total;
}

QString clockText(int minute) {
  const int m = std::max(minute, 0);
  return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace WindowEdits

std::optional<QString> categoryEnableWarning(TrackingCategory category, bool screenTimeEnabled) {
  switch (category) {
    case TrackingCategory::study:
    case TrackingCategory::screenTime: return std::nullopt;
    case TrackingCategory::sport:
      return QStringLiteral("Sport data needs to be entered manually on this platform.");
    case TrackingCategory::sleep:
      if (screenTimeEnabled)
        return QStringLiteral(
            "Sleep data is normally entered manually on this platform, but since screen time is active it "
            "will be approximated from your screen usage.");
      return QStringLiteral("Sleep data needs to be entered manually on this platform.");
  }
  return std::nullopt;
}

HeaderSelection headerSelection(const CategoryProgress& progress, std::optional<int> selected) {
  const int n = int(progress.history.size());
  HeaderSelection out;
  out.index = selected && *selected >= 0 && *selected < n ? *selected : std::max(n - 1, 0);
  if (n == 0 || out.index == n - 1) {
    out.value = progress.progress;
    out.label = progress.label;
  } else {
    out.value = progress.history[out.index];
    out.label = out.index < progress.historyLabels.size() ? progress.historyLabels[out.index] : QString();
  }
  out.color = progress.isLimit() ? limitColor(out.value) : TrackingCategoryX::color(progress.category);
  return out;
}

OrderedKeys::OrderedKeys(const QStringList& keys) {
  for (const QString& key : keys) set(key, true);
}

void OrderedKeys::set(const QString& key, bool present) {
  if (present) {
    if (!_keys.contains(key)) _keys.append(key);
  } else {
    _keys.removeAll(key);
  }
}

SetupValues SetupValues::from(const CategorySettings& s) {
  SetupValues v;
  v.bedtimeHour = s.sleepBedtimeHour;
  v.wakeHour = s.sleepWakeHour;
  v.sportWeeklyMin = s.sportWeeklyTargetMinutes;
  v.stDailyLimitMin = s.screenTimeDailyTargetMinutes;
  v.stCountedKeys = OrderedKeys(s.screenTimeCountedKeys);
  v.focusKeys = OrderedKeys(s.focusCountedKeys);
  return v;
}

int SetupValues::sleepMinutes() const { return ((wakeHour + 24 - bedtimeHour) % 24 + 24) % 24 * 60; }

std::function<void(CategorySettings&)> setupChange(TrackingCategory category, const SetupValues& v) {
  switch (category) {
    case TrackingCategory::sport:
      return [minutes = v.sportWeeklyMin](CategorySettings& s) {
        s.sportWeeklyTargetMinutes = minutes;
        s.sportEnabled = true;
      };
    case TrackingCategory::sleep:
      return [bed = v.bedtimeHour, wake = v.wakeHour, minutes = v.sleepMinutes()](CategorySettings& s) {
        s.sleepBedtimeHour = bed;
        s.sleepWakeHour = wake;
        s.sleepTargetMinutes = minutes;
        s.sleepEnabled = true;
      };
    case TrackingCategory::screenTime:
      return [limit = v.stDailyLimitMin, counted = v.stCountedKeys.list(),
              focus = v.focusKeys.list()](CategorySettings& s) {
        s.screenTimeDailyTargetMinutes = limit;
        s.screenTimeCountedKeys = counted;
        s.focusCountedKeys = focus;
        s.screenTimeEnabled = true;
      };
    case TrackingCategory::study: break;
  }
  return {};
}

}  // namespace pm
