#include "core/widgets/keyboard_items.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace pm {

bool KeyboardItems::focusNextPrevChild(bool next) {
  const int to = _focused + (next ? 1 : -1);
  if (hasFocus() && to >= 0 && to < keyboardItemCount()) {
    _focused = to;
    return true;
  }
  return QWidget::focusNextPrevChild(next);
}

void KeyboardItems::focusInEvent(QFocusEvent* event) {
  if (event->reason() == Qt::TabFocusReason) _focused = 0;
  else if (event->reason() == Qt::BacktabFocusReason) _focused = keyboardItemCount() - 1;
  QWidget::focusInEvent(event);
}

void KeyboardItems::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    _spaceDown = true;
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void KeyboardItems::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && _spaceDown) {
    _spaceDown = false;
    event->accept();
    pressKeyboardItem(_focused);
    return;
  }
  QWidget::keyReleaseEvent(event);
}

}  // namespace pm
