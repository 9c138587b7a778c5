#pragma once

#include "core/store/type_adapter.h"

#include <QString>

namespace pm {

// One half-day of one day given to one topic, kept in the box `planned_hours` under its id.
struct PlannedHours {
  QString id;
  QString dateKey;
  QString topicId;
  qint64 period = 0;  // 0 morning, 1 afternoon

  bool operator==(const PlannedHours&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<PlannedHours> {
  static constexpr quint8 typeId = 6;
  static void write(const PlannedHours& plan, FieldTable& out);
  static PlannedHours read(const FieldTable& in);
};

}  // namespace pm::store
