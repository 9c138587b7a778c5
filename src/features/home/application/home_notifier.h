#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "features/home/data/category_settings_repository.h"
#include "features/home/domain/category_settings.h"
#include "features/home/domain/time_window.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace pm {

// Holds the current settings record as watchable state; one setter per edited setting. Each setter
// saves through the repository and then, while still mounted, publishes a copy of the saved record.
class HomeNotifier : public Notifier<CategorySettings> {
 public:
  CategorySettings build(Ref& ref) override;

  Task<> setStudyEnabled(bool enabled);
  Task<> setSleepEnabled(bool enabled);
  Task<> setSportEnabled(bool enabled);
  Task<> setScreenTimeEnabled();  // switches screen time off
  Task<> setWorkWindows(const QList<TimeWindow>& windows);
  Task<> setScreenTimeWindows(const QList<TimeWindow>& windows);
  Task<> setModeTarget(FocusMode mode, TrackingCategory category, int minutes);
  Task<> setSleepBedtimeHour(int hour);
  Task<> setSleepWakeHour(int hour);
  Task<> setSleepFromScreen(bool enabled);
  Task<> setPlanMiddayHour(int hour);
  Task<> setNotifyTimerOngoing(bool enabled);
  Task<> setNotifyOnSessionComplete(bool enabled);
  Task<> setDayCutoffHour(int hour);
  Task<> setSportColor(const QString& sportType, Argb color);
  // After the update, while still mounted, asks for a statistics publish (triggerStatsPublish).
  Task<> setFocusMode(FocusMode mode);
  Task<> setScreenTimeCountedKeys(const QSet<QString>& keys);
  Task<> setFocusCountedKeys(const QSet<QString>& keys);

 private:
  Task<> _update(std::function<void(CategorySettings&)> change);

  std::shared_ptr<CategorySettingsRepository> _repository;
};

inline const NotifierProvider<HomeNotifier> homeProvider{{.name = "homeProvider"}};

// Mirrors of the two health switches of the settings record.
inline const Provider<bool> healthSleepEnabledProvider{
    [](Ref& ref) { return ref.watch(homeProvider).healthUseForSleep; }, {.name = "healthSleepEnabledProvider"}};
inline const Provider<bool> healthWorkoutEnabledProvider{
    [](Ref& ref) { return ref.watch(homeProvider).healthUseForWorkouts; }, {.name = "healthWorkoutEnabledProvider"}};

}  // namespace pm
