#pragma once

#include "core/widgets/ui_helpers.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace pm {

// An empty view: icon in a circle, title, message and an optional action; `compact` shows the message only.
class EmptyState : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    MaterialIcon icon = MaterialIcon::inbox;
    QString title;  // required unless compact
    QString message;
    std::optional<QString> actionLabel;
    std::function<void()> onAction;
    bool compact = false;
  };
  explicit EmptyState(Options options, QWidget* parent = nullptr);

  // The action button, present only when both a label and an action were given.
  QPushButton* actionButton() const { return _action; }

 private:
  QPushButton* _action = nullptr;
};

// The 72 × 72 circle holding the empty state's icon.
class IconCircle : public QWidget {
  Q_OBJECT
 public:
  IconCircle(MaterialIcon icon, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {72, 72}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MaterialIcon _icon;
};

}  // namespace pm
