#pragma once

#include "features/screen_time/domain/app_category.h"
#include "features/screen_time/domain/app_usage_record.h"

#include <QDate>
#include <QDebug>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <tuple>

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

enum class UsageGranularity { hour, day, week };

// The key of the per-view usage providers: a granularity and the day it is anchored on (none for the
// current period).
struct UsageView {
  UsageGranularity granularity = UsageGranularity::day;
  std::optional<QDate> anchor;

  bool operator==(const UsageView&) const = default;
  bool operator<(const UsageView& other) const {
    const auto key = [](const UsageView& v) {
      return std::make_tuple(int(v.granularity), v.anchor.has_value(),
                             v.anchor ? v.anchor->toJulianDay() : 0);
    };
    return key(*this) < key(other);
  }
};

QString usageGranularityName(UsageGranularity granularity);
QDebug operator<<(QDebug d, const UsageView& view);

// Selection keys kept in the settings' counted lists.
QString catKey(const std::optional<QString>& categoryId);
QString subKey(const QString& subcategoryId);

// The seconds of one share that a selection counts: all of it when its category's key is selected,
// else the subcategories whose keys are selected (a subcategory no longer stored never counts).
double countedSecondsFor(const CategorizedUsage& usage, const QSet<QString>& keys);

}  // namespace pm
