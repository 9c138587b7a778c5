#include "features/home/application/home_notifier.h"

#include "core/services/stats_publish.h"

#include <algorithm>

namespace pm {

namespace {
QStringList sortedList(const QSet<QString>& keys) {
  QStringList list(keys.cbegin(), keys.cend());
  // A set has no order; sorting keeps the stored list stable between runs.
  std::sort(list.begin(), list.end());
  return list;
}
}  // namespace

CategorySettings HomeNotifier::build(Ref& ref) {
  _repository = ref.watch(categorySettingsRepositoryProvider);
  return _repository->get();
}

Task<> HomeNotifier::_update(std::function<void(CategorySettings&)> change) {
  auto self = retain();
  auto repository = _repository;
  const CategorySettings saved = co_await repository->update(std::move(change));
  if (!mounted()) co_return;
  setState(saved.clone());
}

Task<> HomeNotifier::setStudyEnabled(bool v) {
  return _update([v](CategorySettings& s) { s.studyEnabled = v; });
}
Task<> HomeNotifier::setSleepEnabled(bool v) {
  return _update([v](CategorySettings& s) { s.sleepEnabled = v; });
}
Task<> HomeNotifier::setSportEnabled(bool v) {
  return _update([v](CategorySettings& s) { s.sportEnabled = v; });
}
Task<> HomeNotifier::setScreenTimeEnabled() {
  return _update([](CategorySettings& s) { s.screenTimeEnabled = false; });
}
Task<> HomeNotifier::setWorkWindows(const QList<TimeWindow>& windows) {
  return _update([codes = TimeWindow::encodeList(windows)](CategorySettings& s) { s.workWindows = codes; });
}
Task<> HomeNotifier::setScreenTimeWindows(const QList<TimeWindow>& windows) {
  return _update([codes = TimeWindow::encodeList(windows)](CategorySettings& s) { s.screenTimeWindows = codes; });
}
Task<> HomeNotifier::setModeTarget(FocusMode mode, TrackingCategory category, int minutes) {
  return _update([key = CategorySettings::modeTargetKey(mode, category), minutes](CategorySettings& s) {
    QMap<QString, int> targets = s.modeTargets;
    targets.insert(key, minutes);
    s.modeTargets = targets;
  });
}
Task<> HomeNotifier::setSleepBedtimeHour(int h) {
  return _update([h](CategorySettings& s) { s.sleepBedtimeHour = h; });
}
Task<> HomeNotifier::setSleepWakeHour(int h) {
  return _update([h](CategorySettings& s) { s.sleepWakeHour = h; });
}
Task<> HomeNotifier::setSleepFromScreen(bool v) {
  return _update([v](CategorySettings& s) { s.sleepFromScreen = v; });
}
Task<> HomeNotifier::setPlanMiddayHour(int h) {
  return _update([h](CategorySettings& s) { s.planMiddayHour = h; });
}
Task<> HomeNotifier::setNotifyTimerOngoing(bool v) {
  return _update([v](CategorySettings& s) { s.notifyTimerOngoing = v; });
}
Task<> HomeNotifier::setNotifyOnSessionComplete(bool v) {
  return _update([v](CategorySettings& s) { s.notifyOnSessionComplete = v; });
}
Task<> HomeNotifier::setDayCutoffHour(int h) {
  return _update([h](CategorySettings& s) { s.dayCutoffHour = h; });
}
Task<> HomeNotifier::setSportColor(const QString& sportType, Argb color) {
  return _update([sportType, color](CategorySettings& s) {
    QMap<QString, Argb> colors = s.sportColors;
    colors.insert(sportType, color);
    s.sportColors = colors;
  });
}
Task<> HomeNotifier::setFocusMode(FocusMode mode) {
  // A named function object: a closure temporary in a co_await operand is destroyed twice by this compiler.
  std::function<void(CategorySettings&)> change = [name = FocusModeX::name(mode)](CategorySettings& s) {
    s.focusModeName = name;
  };
  auto self = retain();
  co_await _update(std::move(change));
  if (!mounted()) co_return;
  triggerStatsPublish(ref());
}
Task<> HomeNotifier::setScreenTimeCountedKeys(const QSet<QString>& keys) {
  return _update([list = sortedList(keys)](CategorySettings& s) { s.screenTimeCountedKeys = list; });
}
Task<> HomeNotifier::setFocusCountedKeys(const QSet<QString>& keys) {
  return _update([list = sortedList(keys)](CategorySettings& s) { s.focusCountedKeys = list; });
}

}  // namespace pm
