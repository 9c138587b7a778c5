#pragma once

#include "core/widgets/provider_watcher.h"

class QLabel;
class QPushButton;
class QWidget;

namespace pm {

// Where the user picks the applications to block during focus sessions. Nothing links here.
class AppPickerScreen : public ConsumerWidget {
  Q_OBJECT
 public:
  explicit AppPickerScreen(ProviderContainer* container = nullptr, QWidget* parent = nullptr);

  QPushButton* pickButton() const { return _button; }
  bool showsSelected() const;

 Q_SIGNALS:
  // The picker was shown and the selection saved: the screen asks to be closed.
  void closeRequested();

 protected:
  void build(WidgetRef& ref) override;
  void changeEvent(QEvent* event) override;

 private:
  void pick();
  void applyColors();

  QLabel* _icon;
  QPushButton* _button;
  QWidget* _selectedRow;
  QLabel* _check;
};

}  // namespace pm
