#pragma once

#include <QList>

class QWidget;

namespace pm {

// Rows of widgets at their size hints, left to right, a new row when the next one does not fit, with
// `gap` pixels between neighbours and between rows. A widget wider than the row is given the row's
// width (at least kFlowMinItemWidth). Returns the height taken at `width`; moves the widgets there only
// when `apply` is set, so a widget's heightForWidth can ask without moving anything.
inline constexpr int kFlowMinItemWidth = 40;
int flowItems(const QList<QWidget*>& items, int width, int gap, bool apply);

// The width of all the widgets on one row.
int flowRowWidth(const QList<QWidget*>& items, int gap);

}  // namespace pm
