#pragma once

#include "core/async/clock.h"

#include <QString>

class QWidget;

namespace pm {

// Shows a floating message at the bottom of the anchor's window for `duration` (on the app clock).
// Returns the message widget (its object name is "snackBar").
QWidget* showSnackBar(QWidget* anchor, const QString& text, Millis duration = Millis(4000));

}  // namespace pm
