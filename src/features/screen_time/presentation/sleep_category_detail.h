#pragma once

#include "core/async/task.h"
#include "features/home/presentation/category_screen_frame.h"
#include "features/screen_time/domain/sleep_night.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace pm {

class BottomSheet;
class CategoryProgressHeader;

// "Log Sleep": bedtime and wake as times of day (23:00 and 07:00 at first), the night's length and
// "Save", which hands the resolved night to the save action. Save stays disabled while the action runs,
// so a double click stores one night; the sheet never closes itself.
class LogSleepSheet : public QWidget {
  Q_OBJECT
 public:
  using Save = std::function<Task<>(QDateTime bedtime, QDateTime wake)>;
  explicit LogSleepSheet(Save onSave, QWidget* parent = nullptr);

  int bedMinutes() const { return _bed; }
  int wakeMinutes() const { return _wake; }
  void setBedMinutes(int minutes);
  void setWakeMinutes(int minutes);
  // The night as last drawn.
  const LoggedNight& night() const { return _night; }
  QPushButton* saveButton() const { return _save; }
  QPushButton* bedField() const { return _bedField; }
  QPushButton* wakeField() const { return _wakeField; }
  QLabel* lengthLabel() const { return _length; }
  // What "Save" does.
  Task<> save();

 private:
  void redraw();
  Task<> pick(bool bed);

  Save _onSave;
  int _bed = 1380;
  int _wake = 420;
  LoggedNight _night;
  bool _saving = false;
  QPushButton* _bedField;
  QPushButton* _wakeField;
  QLabel* _length;
  QPushButton* _save;
};

// The sleep category's screen: the progress with its nights, the last seven nights on the timeline,
// "Log sleep", last night's source, the schedule and the sources; the enable card while sleep is off.
class SleepCategoryDetail : public CategoryScreenFrame {
  Q_OBJECT
 public:
  explicit SleepCategoryDetail(ProviderContainer* container = nullptr);

  std::optional<int> selected() const { return _selected; }
  // Opens the log sheet (turning sleep on first when it is off); returns the sheet's content.
  LogSleepSheet* logSleep();
  // Stores a picked time of day as the bedtime (or wake) hour.
  void pickScheduleHour(bool bedtime, int minutesOfDay);

 protected:
  void build(WidgetRef& ref) override;

 private:
  Task<> saveNight(QDateTime bedtime, QDateTime wake, QPointer<BottomSheet> sheet);
  void select(int index, int count);

  std::optional<int> _selected;
};

}  // namespace pm
