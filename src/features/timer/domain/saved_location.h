#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

#include <QString>

namespace pm {

// A named study place, kept in the box `saved_locations` under its id.
struct SavedLocation {
  QString id;
  QString name;
  double lat = 0;
  double lon = 0;
  bool showInStats = true;
  bool showInPlanning = true;
  double radiusMeters = 150;

  bool operator==(const SavedLocation&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<SavedLocation> : RecordTable<SavedLocation> {
  static constexpr quint8 typeId = 20;
  static constexpr auto columns = std::tuple{
      column(0, &SavedLocation::id, Presence::Required, "id"),
      column(1, &SavedLocation::name, Presence::Required, "name"),
      column(2, &SavedLocation::lat, Presence::Required, "lat"),
      column(3, &SavedLocation::lon, Presence::Required, "lon"),
      column(4, &SavedLocation::showInStats, Presence::Optional, "show_in_stats"),
      column(5, &SavedLocation::showInPlanning, Presence::Optional, "show_in_planning"),
      column(6, &SavedLocation::radiusMeters, Presence::Optional, "radius_meters"),
  };
  static constexpr auto schema = schemaOf(columns);
};

// Made once, in timer_boxes.cpp.
extern template class Box<SavedLocation>;

}  // namespace pm::store
