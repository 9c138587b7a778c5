#pragma once

#include "core/async/task.h"
#include "core/widgets/ui_helpers.h"

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace pm {

// What a yes-or-no question shows: an optional icon above the title, a text, "Cancel" and one
// affirmative button. The names are the buttons' object names.
struct ConfirmDialogContent {
  QString title;
  QString text;
  std::optional<IconRef> icon;
  QColor iconColor;
  QString yesText;
  QString yesName;
  QString noName;
  const char* yesKind = "filled";
  QString yesStyle;  // extra style of the affirmative button
  QString dialogName = QStringLiteral("pmDialogSurface");
};

// A modal dialog centred on `context`'s window; true only when the affirmative button was pressed
// (closing it any other way, or `context` gone before it opened, is no).
Task<bool> askConfirm(QWidget* context, ConfirmDialogContent content);

}  // namespace pm
