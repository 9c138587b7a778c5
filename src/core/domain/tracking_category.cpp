#include "core/domain/tracking_category.h"

#include <algorithm>

namespace pm::TrackingCategoryX {

namespace {
struct Info {
  const char* name;
  const char* label;
  Argb color;
  bool isLimit;
  char32_t firstGlyph;  // tiers 0..4 are consecutive code points
};

constexpr std::array<Info, 4> infos{{
    {"study", "Study", AppColors::green, false, 0xE000},
    {"screenTime", "Screen Time", AppColors::purple, true, 0xE00F},
    {"sleep", "Sleep", AppColors::indigo, false, 0xE005},
    {"sport", "Sport", AppColors::orange, false, 0xE00A},
}};

const Info& info(TrackingCategory c) { return infos[static_cast<std::size_t>(index(c))]; }
}  // namespace

int index(TrackingCategory category) { return std::clamp(static_cast<int>(category), 0, 3); }

QString name(TrackingCategory category) { return QString::fromLatin1(info(category).name); }

std::optional<TrackingCategory> fromName(const QString& name) {
  for (TrackingCategory c : allTrackingCategories) {
    if (name == QLatin1String(info(c).name)) return c;
  }
  return std::nullopt;
}

QString label(TrackingCategory category) { return QString::fromLatin1(info(category).label); }

Argb color(TrackingCategory category) { return info(category).color; }

bool isLimit(TrackingCategory category) { return info(category).isLimit; }

IconGlyph icon(TrackingCategory category) { return tierIcon(category, 0); }

IconGlyph tierIcon(TrackingCategory category, int tierIndex) {
  const int tier = std::clamp(tierIndex, 0, 4);
  return IconGlyph{IconFont::larchwell, info(category).firstGlyph + static_cast<char32_t>(tier)};
}

}  // namespace pm::TrackingCategoryX
