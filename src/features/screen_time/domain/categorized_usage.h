#pragma once

#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"

#include <QList>

#include <optional>

namespace pm {

// One subcategory's share within a category; no subcategory for entries without one.
struct SubcategorizedUsage {
  std::optional<AppSubcategory> subcategory;
  double seconds = 0;
  QList<AppUsageEntry> entries;  // largest first
};

// One category's share of a set of usage entries; no category for the uncategorised share.
struct CategorizedUsage {
  std::optional<AppCategory> category;
  QList<AppUsageEntry> entries;  // in input order
  double seconds = 0;
  QList<SubcategorizedUsage> subs;  // largest first; empty for the uncategorised share
};

}  // namespace pm
