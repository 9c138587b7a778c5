#pragma once

#include "core/constants/colors.h"
#include "core/domain/icon_glyph.h"

#include <QString>

#include <array>
#include <optional>

namespace pm {

// The four tracked categories, in display and iteration order.
enum class TrackingCategory { study = 0, screenTime = 1, sleep = 2, sport = 3 };

inline constexpr std::array<TrackingCategory, 4> allTrackingCategories{
    TrackingCategory::study, TrackingCategory::screenTime, TrackingCategory::sleep, TrackingCategory::sport};

namespace TrackingCategoryX {
int index(TrackingCategory category);
// The value name: "study", "screenTime", "sleep", "sport".
QString name(TrackingCategory category);
std::optional<TrackingCategory> fromName(const QString& name);
QString label(TrackingCategory category);
Argb color(TrackingCategory category);
// Screen time's target is a limit to stay under; the others are goals to reach.
bool isLimit(TrackingCategory category);
// The tier-0 glyph.
IconGlyph icon(TrackingCategory category);
// The category's LarchwellIcons glyph for a level tier; the index is clamped to 0..4.
// These glyphs are not mirrored in right-to-left text.
IconGlyph tierIcon(TrackingCategory category, int tierIndex);
}  // namespace TrackingCategoryX

}  // namespace pm
