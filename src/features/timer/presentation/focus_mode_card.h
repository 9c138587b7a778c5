#pragma once

#include "core/domain/focus_mode.h"
#include "core/widgets/provider_watcher.h"

#include <QAbstractButton>
#include <QLabel>

namespace pm {

class BottomSheet;
class ClockAnimation;

// One focus mode in the card: its icon over its label; the current one tinted and outlined in the
// mode's colour (the change animates).
class FocusModeButton : public QAbstractButton {
  Q_OBJECT
 public:
  FocusModeButton(FocusMode mode, QWidget* parent = nullptr);
  FocusMode mode() const { return _mode; }
  void setCurrent(bool current);
  bool isCurrent() const { return _current; }
  QSize sizeHint() const override { return {96, 64}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FocusMode _mode;
  bool _current = false;
  ClockAnimation* _anim;
};

// "Mode": the three focus modes side by side and the description of the current one. A tap stores the
// mode through the settings holder.
class FocusModeCard : public ConsumerWidget {
  Q_OBJECT
 public:
  explicit FocusModeCard(ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  QList<FocusModeButton*> buttons() const { return _buttons; }
  QString descriptionText() const;

 protected:
  void build(WidgetRef& ref) override;

 private:
  ProviderContainer* _container;
  QList<FocusModeButton*> _buttons;
  QLabel* _description;
};

// The current mode's icon and label in its colour; a tap opens the focus-mode sheet.
class FocusModePill : public ConsumerWidget {
  Q_OBJECT
 public:
  explicit FocusModePill(ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  FocusMode mode() const { return _mode; }
  QSize sizeHint() const override;

 protected:
  void build(WidgetRef& ref) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ProviderContainer* _container;
  FocusMode _mode = FocusMode::normal;
};

// Opens the card in a bottom sheet over `context`'s window; the sheet closes by its scrim or Escape.
BottomSheet* showFocusModeSheet(QWidget* context, ProviderContainer* container = nullptr);

}  // namespace pm
