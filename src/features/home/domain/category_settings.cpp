#include "features/home/domain/category_settings.h"

#include <algorithm>

namespace pm {

FocusMode CategorySettings::focusMode() const { return FocusModeX::fromName(focusModeName); }

int CategorySettings::targetFor(TrackingCategory category) const { return targetForMode(category, focusMode()); }

int CategorySettings::targetForMode(TrackingCategory category, FocusMode mode) const {
  const auto it = modeTargets.constFind(modeTargetKey(mode, category));
  if (it != modeTargets.constEnd()) return std::max(it.value(), 0);
  return builtInTarget(category, mode);
}

QString CategorySettings::modeTargetKey(FocusMode mode, TrackingCategory category) {
  return FocusModeX::name(mode) + QLatin1Char(':') + TrackingCategoryX::name(category);
}

int CategorySettings::builtInTarget(TrackingCategory category, FocusMode mode) {
  switch (category) {
    case TrackingCategory::study:
      return mode == FocusMode::normal ? 300 : mode == FocusMode::blocus ? 480 : 0;
    case TrackingCategory::screenTime:
      return mode == FocusMode::normal ? 120 : 60;
    case TrackingCategory::sleep:
      return 480;
    case TrackingCategory::sport:
      return 60;
  }
  return 0;
}

}  // namespace pm
