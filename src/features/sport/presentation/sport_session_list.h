#pragma once

#include "core/widgets/keyboard_items.h"
#include "features/sport/domain/sport_session.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace pm {

// The sessions of a week, one row each: the sport's icon in its colour, the type over the minutes and a
// delete button. The rows are painted by this one widget and hit-tested by their rectangles (a widget
// tree per row made the screen slow to build); hover, press, tooltip and the click of each delete
// button behave as a tool button's, and Tab with Space reach and press them.
class SportSessionList : public KeyboardItems {
  Q_OBJECT
 public:
  struct Row {
    SportSession session;
    QColor color;      // the icon's
    QString type;      // the first line
    QString minutes;   // the second line
    QRect rect;        // the row, in this widget
    QRect deleteRect;  // its delete button
  };
  using Delete = std::function<void(const SportSession& session)>;

  SportSessionList(std::vector<Row> rows, Delete onDelete, QWidget* parent = nullptr);

  // The rows, top to bottom, with their rectangles at the current width.
  const std::vector<Row>& rows() const { return _rows; }
  // The row whose delete button is at a point, or -1.
  int deleteAt(QPoint pos) const;
  int hoveredDelete() const { return _hovered; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  int keyboardItemCount() const override { return int(_rows.size()); }
  void pressKeyboardItem(int item) override { remove(item); }
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void remove(int row);
  void place();
  void setHovered(int row);

  std::vector<Row> _rows;
  Delete _onDelete;
  QFont _typeFont;
  QFont _minutesFont;
  int _typeHeight = 0;
  int _minutesHeight = 0;
  QSize _button;
  int _rowHeight = 0;
  int _textWidth = 0;  // the widest line
  int _hovered = -1;
  int _pressed = -1;
};

}  // namespace pm
