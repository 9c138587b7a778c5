#pragma once

#include "core/domain/tracking_category.h"

class QWidget;

namespace pm {

class ProviderContainer;

// Stand-in for a category screen that is not built yet: while the category is off it offers the
// category's enable card (the note, then the set-up); while on, the stop button.
QWidget* buildCategoryStandIn(TrackingCategory category, ProviderContainer* container = nullptr);

}  // namespace pm
