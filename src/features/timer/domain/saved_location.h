#pragma once

#include "core/store/type_adapter.h"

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
struct TypeAdapter<SavedLocation> {
  static constexpr quint8 typeId = 20;
  static void write(const SavedLocation& place, FieldTable& out);
  static SavedLocation read(const FieldTable& in);
};

}  // namespace pm::store
