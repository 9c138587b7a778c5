#pragma once

#include "core/async/task.h"
#include "core/widgets/chart_geometry.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace pm {

class BottomSheet;

// A wheel of rows 44 high that snaps to whole rows; the centre row is the current one.
class TimeWheel : public QWidget {
  Q_OBJECT
 public:
  TimeWheel(QStringList labels, int initialRow, QWidget* parent = nullptr);

  int currentRow() const { return _row; }
  int rowCount() const { return int(_labels.size()); }
  // Turns the wheel to a row (animated unless `animate` is false).
  void setCurrentRow(int row, bool animate = false);
  // Jumps a running snap to its end (tests).
  void completeAnimation();
  QSize sizeHint() const override { return {110, 180}; }

 Q_SIGNALS:
  void rowChanged(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setOffset(double offset);
  void snapTo(int row);

  QStringList _labels;
  double _offset = 0;  // scroll position in pixels; row i is centred at i × row height
  int _row = 0;
  double _dragStartY = 0;
  double _dragStartOffset = 0;
  bool _dragging = false;
  int _wheelAccumulator = 0;
  QVariantAnimation* _snap;
};

struct ScrollTimePickerOptions {
  ScrollTimePickerMode mode = ScrollTimePickerMode::duration;
  int maxHours = 23;
  int minuteStep = 5;  // 1 … 60; 60 makes it an hour picker
};

// The sheet's content: value line, hour and minute wheels, "Confirm".
class ScrollTimePicker : public QWidget {
  Q_OBJECT
 public:
  ScrollTimePicker(int initialMinutes, ScrollTimePickerOptions options, QWidget* parent = nullptr);

  int hours() const { return _hours; }
  int minutes() const { return _minutes; }
  int valueMinutes() const { return _hours * 60 + _minutes; }
  QString valueText() const;
  TimeWheel* hourWheel() const { return _hCtrl; }
  TimeWheel* minuteWheel() const { return _mCtrl; }
  QPushButton* confirmButton() const { return _confirm; }

 Q_SIGNALS:
  void confirmed(int minutes);

 private:
  void refresh();

  ScrollTimePickerOptions _options;
  QList<int> _minuteItems;
  int _hours = 0;
  int _minutes = 0;
  TimeWheel* _hCtrl;
  TimeWheel* _mCtrl;
  QLabel* _value;
  QPushButton* _confirm;
};

// Opens the picker as a bottom sheet over `context`'s window. `onDone` runs once: with the whole minutes on
// "Confirm", or with none when the sheet is dismissed. Returns the sheet (it deletes itself when closed).
BottomSheet* openScrollTimePicker(QWidget* context, int initialMinutes, ScrollTimePickerOptions options,
                                  std::function<void(std::optional<int>)> onDone);

// The same as a task: the chosen minutes, or none when dismissed.
Task<std::optional<int>> showScrollTimePicker(QWidget* context, int initialMinutes,
                                              ScrollTimePickerOptions options = {});

}  // namespace pm
