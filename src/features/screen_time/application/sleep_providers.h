#pragma once

#include "core/di/di.h"
#include "core/domain/category_progress.h"

namespace pm {

// The sleep category's progress; untracked until the nights are counted.
extern const FutureProvider<CategoryProgress> sleepProgressProvider;

}  // namespace pm
