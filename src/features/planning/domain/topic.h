#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

#include <QString>

#include <array>

namespace pm {

// A study topic, kept in the box `topics` under its id (also its backend record id).
struct Topic {
  QString id;
  QString name;
  qint64 colorValue = 0;  // 32-bit ARGB
  bool isActive = true;

  // The topic palette, in the order the topic sheets offer it.
  static constexpr std::array<quint32, 8> defaultColors{0xFF4CAF50, 0xFF2196F3, 0xFFF44336, 0xFFFF9800,
                                                        0xFF9C27B0, 0xFF00BCD4, 0xFFE91E63, 0xFF8BC34A};

  bool operator==(const Topic&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<Topic> : RecordTable<Topic> {
  static constexpr quint8 typeId = 4;
  static constexpr auto columns = std::tuple{
      column(0, &Topic::id, Presence::Required, "id"),
      column(1, &Topic::name, Presence::Required, "name"),
      column(2, &Topic::colorValue, Presence::Required, "color_value"),
      column(3, &Topic::isActive, Presence::Required, "is_active"),
  };
  static constexpr auto schema = schemaOf(columns);
};

// Made once, in planning_boxes.cpp.
extern template class Box<Topic>;

}  // namespace pm::store
