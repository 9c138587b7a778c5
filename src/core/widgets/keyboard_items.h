#pragma once

#include <QWidget>

namespace pm {

// A widget that paints several pressable items (buttons it no longer makes one widget each): Tab and
// Shift+Tab step through the items before leaving it, and Space presses the one reached, as they did
// through the buttons.
class KeyboardItems : public QWidget {
  Q_OBJECT
 public:
  explicit KeyboardItems(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  virtual int keyboardItemCount() const = 0;
  virtual void pressKeyboardItem(int item) = 0;
  // The item the keyboard acts on.
  int focusedItem() const { return _focused; }
  void setFocusedItem(int item) { _focused = item; }

  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  int _focused = 0;
  bool _spaceDown = false;
};

}  // namespace pm
