#pragma once

#include "core/store/type_adapter.h"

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
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<AppUsageRecord> {
  static constexpr quint8 typeId = 18;
  static void write(const AppUsageRecord& record, FieldTable& out);
  static AppUsageRecord read(const FieldTable& in);
};

}  // namespace pm::store
