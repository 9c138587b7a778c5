#pragma once

class QWidget;

namespace pm {

inline constexpr int centerColumnMaxWidth = 720;

// Wraps a screen's content column: the child is placed at the top centre of the available space and
// never grows wider than 720 logical pixels. The returned wrapper owns the child.
QWidget* centerColumn(QWidget* child, QWidget* parent = nullptr);

}  // namespace pm
