#include "core/domain/focus_mode.h"

namespace pm::FocusModeX {

namespace {
struct Info {
  const char* name;
  const char* label;
  const char* description;
  Argb color;
  char32_t materialGlyph;
};

// Icons: "balance", "local_fire_department", "beach_access".
constexpr std::array<Info, 3> infos{{
    {"normal", "Normal", "Everyday balance. Track your habits with standard targets, no study work plan.",
     AppColors::green, 0xEAF6},
    {"blocus", "Blocus",
     "Exam crunch. A higher study target with a generated study work plan to keep you on track.", AppColors::red,
     0xEF55},
    {"holidays", "Holidays",
     "No study target or planning but less screen time. What are you doing here?? Enjoy your holidays!",
     AppColors::blue, 0xEB3E},
}};

const Info& info(FocusMode m) {
  const int i = static_cast<int>(m);
  return infos[static_cast<std::size_t>(i >= 0 && i < 3 ? i : 0)];
}
}  // namespace

QString name(FocusMode mode) { return QString::fromLatin1(info(mode).name); }

FocusMode fromName(const QString& name) {
  if (name == QLatin1String("blocus")) return FocusMode::blocus;
  if (name == QLatin1String("holidays")) return FocusMode::holidays;
  return FocusMode::normal;
}

QString label(FocusMode mode) { return QString::fromLatin1(info(mode).label); }

QString description(FocusMode mode) { return QString::fromUtf8(info(mode).description); }

Argb color(FocusMode mode) { return info(mode).color; }

IconGlyph icon(FocusMode mode) { return IconGlyph{IconFont::material, info(mode).materialGlyph}; }

}  // namespace pm::FocusModeX
