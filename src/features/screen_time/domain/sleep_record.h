#pragma once

#include "core/store/type_adapter.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace pm {

// One night of sleep, kept in the box `sleep_records` under its id.
struct SleepRecord {
  QString id;
  QString date;  // date key of the night
  QDateTime bedtime;
  QDateTime wakeTime;
  QString source;  // "manual", "auto:screen", "auto:schedule", or what the backend carries
  bool syncedToServer = false;
  std::optional<double> lat;
  std::optional<double> lon;
  QString locationId;  // empty when none

  // Whole minutes from bedtime to wake time, truncated toward zero.
  qint64 durationMinutes() const { return bedtime.msecsTo(wakeTime) / 60'000; }

  bool operator==(const SleepRecord&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<SleepRecord> {
  static constexpr quint8 typeId = 11;
  static void write(const SleepRecord& record, FieldTable& out);
  static SleepRecord read(const FieldTable& in);
  // What read requires, in the order it checks: lets a box check records without building them.
  static constexpr FieldRule schema[] = {
      {0, FieldKind::Text, Presence::Required},     {1, FieldKind::Text, Presence::Required},
      {2, FieldKind::DateTime, Presence::Required}, {3, FieldKind::DateTime, Presence::Required},
      {4, FieldKind::Text, Presence::Required},     {5, FieldKind::Bool, Presence::Required},
      {6, FieldKind::Real, Presence::Present},      {7, FieldKind::Real, Presence::Present},
      {8, FieldKind::Text, Presence::Optional},
  };
};

}  // namespace pm::store
