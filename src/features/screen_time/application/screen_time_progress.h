#pragma once

#include "core/di/di.h"
#include "core/domain/category_progress.h"

namespace pm {

// The screen-time category's progress; untracked until usage is counted.
extern const FutureProvider<CategoryProgress> screenTimeProgressProvider;

}  // namespace pm
