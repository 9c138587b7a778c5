#pragma once

#include "core/theme/app_theme.h"

#include <QString>

class QWidget;

namespace pm::gallery {

// A page showing every shared component with sample data, in the current theme.
QWidget* buildGalleryPage();
// Jumps every grow-in and slide animation on the page to its end and holds the overflow loop at a phase,
// so a snapshot is repeatable.
void settle(QWidget* page, double phase = 0.3);
// A window holding the donut with its bubble open, an info overlay with its bubble open, the picker sheet
// and the colour dialog content (the modal parts of the gallery), in the current theme.
QWidget* buildPopupsPage();

}  // namespace pm::gallery
