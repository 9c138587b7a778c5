#pragma once

#include "core/constants/colors.h"
#include "core/domain/icon_glyph.h"

#include <QString>

#include <array>

namespace pm {

// Selects the targets in force; stored and sent by its value name.
enum class FocusMode { normal = 0, blocus = 1, holidays = 2 };

inline constexpr std::array<FocusMode, 3> allFocusModes{FocusMode::normal, FocusMode::blocus, FocusMode::holidays};

namespace FocusModeX {
// "normal", "blocus", "holidays".
QString name(FocusMode mode);
// The stored name read back: "blocus" and "holidays" exactly, anything else normal.
FocusMode fromName(const QString& name);
QString label(FocusMode mode);
QString description(FocusMode mode);
Argb color(FocusMode mode);
// The mode's icon in the pickers (Material Icons).
IconGlyph icon(FocusMode mode);
}  // namespace FocusModeX

}  // namespace pm
