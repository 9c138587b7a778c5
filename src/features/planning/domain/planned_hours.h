#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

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

// The period as stored over time: an integer, or a real number cut to its integer part; missing, none
// or of another kind reads as the morning (so the read never refuses it).
struct PlannedPeriodCodec : FieldCodec<qint64> {
  static constexpr FieldKind kind = FieldKind::Any;
  static void load(const FieldTable& in, quint8 n, Presence p, qint64& out);
};

template <>
struct TypeAdapter<PlannedHours> : RecordTable<PlannedHours> {
  static constexpr quint8 typeId = 6;
  static constexpr auto columns = std::tuple{
      column(0, &PlannedHours::id, Presence::Required, "id"),
      column(1, &PlannedHours::dateKey, Presence::Required, "date_key"),
      column(2, &PlannedHours::topicId, Presence::Required, "topic_id"),
      column<PlannedPeriodCodec>(3, &PlannedHours::period, Presence::Optional, "period"),
  };
  static constexpr auto schema = schemaOf(columns);
};

// Made once, in planning_boxes.cpp.
extern template class Box<PlannedHours>;

}  // namespace pm::store
