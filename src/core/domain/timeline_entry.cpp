#include "core/domain/timeline_entry.h"

namespace pm {

Argb TimelineEntry::color() const { return colorOverride.value_or(TrackingCategoryX::color(category)); }

std::chrono::milliseconds TimelineEntry::duration() const {
  return std::chrono::milliseconds(start.msecsTo(end));
}

}  // namespace pm
