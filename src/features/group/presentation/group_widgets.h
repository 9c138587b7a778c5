#pragma once

#include "core/widgets/elided_label.h"
#include "core/async/clock.h"
#include "core/theme/app_theme.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace pm {

// A label that shows its text as plain text (names and messages of other users stay text).
QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent, int weight = -1);
void setLabelColor(QLabel* label, const QColor& color);

// A small turning arc on the app clock, for a busy button.
class GroupSpinner : public QWidget {
 public:
  GroupSpinner(int size, QColor color, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _color;
  int _angle = 0;
  std::unique_ptr<Timer> _ticker;
};

// "Cancel" and a filled button in the error colour. Only the filled button answers yes.
class GroupConfirmDialog : public QDialog {
  Q_OBJECT
 public:
  GroupConfirmDialog(const QString& title, const QString& content, const QString& action, QWidget* parent);
  QPushButton* acceptButton() const { return _accept; }
  QPushButton* cancelButton() const { return _cancel; }

 private:
  QPushButton* _accept;
  QPushButton* _cancel;
};

// Opens the dialog over `over`'s window; `done` runs once with the answer.
GroupConfirmDialog* openGroupConfirm(QWidget* over, const QString& title, const QString& content,
                                     const QString& action, std::function<void(bool)> done);

}  // namespace pm
