#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

#include <QString>

namespace pm {

// The usage of one application key on one day from one source, kept in the box `app_usage`.
struct AppUsageRecord {
  QString date;  // day key of the logical day
  QString bundleId;
  QString appName;
  double seconds = 0;
  QString source = QStringLiteral("mac");

  bool operator==(const AppUsageRecord&) const = default;

  // The 15-character id derived from three texts; the same texts give the same id on every device.
  static QString recordId(const QString& a, const QString& b, const QString& c);
};

// One application key's usage over a day or a span of days.
struct AppUsageEntry {
  QString bundleId;
  QString appName;
  double seconds = 0;
  bool operator==(const AppUsageEntry&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<AppUsageRecord> : RecordTable<AppUsageRecord> {
  static constexpr quint8 typeId = 18;
  static constexpr auto columns = std::tuple{
      // The backend record id is derived from the date, the application key and the source.
      column(0, &AppUsageRecord::date, Presence::Required, "date"),
      column(1, &AppUsageRecord::bundleId, Presence::Required, "bundle_id"),
      column(2, &AppUsageRecord::appName, Presence::Required, "app_name"),
      column(3, &AppUsageRecord::seconds, Presence::Required, "seconds"),
      column(4, &AppUsageRecord::source, Presence::Required, "source"),
  };
  static constexpr auto schema = schemaOf(columns);
};

// Made once, in screen_time_boxes.cpp.
extern template class Box<AppUsageRecord>;

}  // namespace pm::store
