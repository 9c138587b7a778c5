#pragma once

#include <QtGlobal>

namespace pm {

// Colours travel through the core as 32-bit ARGB values (the same layout as QRgb);
// screens turn them into QColor with QColor::fromRgba.
using Argb = quint32;

namespace AppColors {
inline constexpr Argb green = 0xFF4CAF50;
inline constexpr Argb amber = 0xFFFFB300;
inline constexpr Argb red = 0xFFE53935;
inline constexpr Argb blue = 0xFF039BE5;
inline constexpr Argb purple = 0xFF7B1FA2;
inline constexpr Argb indigo = 0xFF1A237E;
inline constexpr Argb orange = 0xFFFF9800;
}  // namespace AppColors

}  // namespace pm
