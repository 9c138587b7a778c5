#pragma once

#include "core/di/di.h"
#include "core/domain/category_progress.h"

namespace pm {

// The sport category's progress; untracked until sport sessions are counted.
extern const FutureProvider<CategoryProgress> sportProgressProvider;

}  // namespace pm
