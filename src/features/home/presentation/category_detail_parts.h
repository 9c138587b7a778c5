#pragma once

#include "core/async/task.h"
#include "core/domain/category_progress.h"
#include "core/domain/tracking_category.h"
#include "features/home/presentation/progress_dot_geometry.h"

#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace pm {

class OverflowProgressBar;

// Today's or a chosen day's progress: the bar, the day's label and percentage, and one dot per recent
// day. A tap on a dot hands its index to the select action; the caller keeps the selection and shows it
// with setSelected.
class CategoryProgressHeader : public QWidget {
  Q_OBJECT
 public:
  using Select = std::function<void(int index)>;
  CategoryProgressHeader(CategoryProgress progress, std::optional<int> selected, Select onSelect,
                         QWidget* parent = nullptr);

  // One dot as painted in dotsRow(): its inputs, its padded tap area and the dot's own box, whose hover,
  // hold or right-click shows the day's bubble.
  struct Dot {
    DotInputs inputs;
    QRect cell;
    QRect box;
  };

  void setProgress(CategoryProgress progress);
  void setSelected(std::optional<int> selected);

  OverflowProgressBar* bar() const { return _bar; }
  QString labelText() const;
  QString percentText() const;
  int dotCount() const { return int(_inputs.size()); }
  // The dots, laid out once the header is.
  std::vector<Dot> dots() const;
  QWidget* dotsRow() const;
  int selectedIndex() const { return _index; }

 private:
  class DotsRow;
  class TextLine;
  void rebuild();

  CategoryProgress _progress;
  std::optional<int> _selected;
  Select _onSelect;
  int _index = 0;
  OverflowProgressBar* _bar;
  TextLine* _line;
  DotsRow* _dotsRow;
  std::vector<DotInputs> _inputs;
};

// Shown while a category is off: its icon, "Track …", the description and "Start tracking …", which runs
// the enable action at once.
class EnableCard : public QFrame {
  Q_OBJECT
 public:
  EnableCard(TrackingCategory category, const QString& description, std::function<void()> onEnable,
             QWidget* parent = nullptr);
  QPushButton* button() const { return _button; }

 private:
  QPushButton* _button;
};

// The descriptions the category screens give their enable card.
QString enableCardDescription(TrackingCategory category);

// The target in the app bar: a tap opens the duration picker (5-minute steps, up to `maxHours`); a chosen
// value goes to the change action, a dismissed picker changes nothing.
class AppBarTargetPicker : public QPushButton {
  Q_OBJECT
 public:
  AppBarTargetPicker(int targetMinutes, std::function<void(int minutes)> onChanged, int maxHours,
                     QWidget* parent = nullptr);
  void setTarget(int minutes);
  int target() const { return _target; }
  // Opens the picker, as a tap does.
  void openPicker();

 private:
  int _target;
  std::function<void(int)> _onChanged;
  int _maxHours;
};

// "Stop tracking …": asks first; only the dialog's "Stop tracking" runs the stop action.
class StopTrackingButton : public QPushButton {
  Q_OBJECT
 public:
  StopTrackingButton(TrackingCategory category, std::function<void()> onStop, QWidget* parent = nullptr);

 private:
  Task<> _confirm();

  TrackingCategory _category;
  std::function<void()> _onStop;
};

// The dialog before a category with a note is turned on: true only from "Enable anyway".
Task<bool> askEnableCategory(QWidget* context, TrackingCategory category, QString note);
// The dialog of the stop button: true only from "Stop tracking".
Task<bool> askStopTracking(QWidget* context, TrackingCategory category);

// Runs the enable action at once when the category has no note (categoryEnableWarning), else after the
// user chose "Enable anyway"; closing the dialog any other way does nothing.
Task<> confirmEnableCategory(QWidget* context, TrackingCategory category, std::function<Task<>()> enable,
                             bool screenTimeEnabled);

}  // namespace pm
