#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>

class QPainter;

namespace pm::timeline {

// Everything that decides how a bar's box looks, as plain colours and widths.
struct BarLook {
  bool hatched = false;
  QColor fill;  // the box's fill (hatched: under the lines)
  QColor line;  // hatch line colour
  QColor border;
  double borderWidth = 0;
  friend bool operator==(const BarLook&, const BarLook&) = default;
};

// Paints a bar's box (fill or hatching, then the border, corners rounded 4) into `box`.
void paintBarBox(QPainter& p, const QRectF& box, const BarLook& look);

// Paints the same box of `size` at the painter's origin from cached slices: a zoom changes the width
// of every bar at once, and stroking hundreds of rounded outlines per frame is what costs. The slices
// are rendered by paintBarBox at the bar's height, so the result is the same picture. Returns false,
// painting nothing, where the slices cannot stand in (too narrow, or not on whole device pixels). The
// painter may be moved by whole pixels, not scaled.
bool paintBarBoxFromSlices(QPainter& p, QSize size, const BarLook& look);

// Draws a rounded rectangle with the painter's pen and brush as drawRoundedRect does, pixel for pixel,
// without handing a tall one's fill to Qt's thread pool.
void drawTallRoundedRect(QPainter& p, const QRectF& r, double radius);

}  // namespace pm::timeline
