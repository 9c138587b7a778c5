#pragma once

namespace pm {

// Font families of the two icon fonts the app draws glyphs from.
inline constexpr const char* larchwellIconsFamily = "LarchwellIcons";
inline constexpr const char* materialIconsFamily = "Material Icons";

}  // namespace pm
