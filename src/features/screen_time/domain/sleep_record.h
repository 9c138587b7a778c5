#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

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
struct TypeAdapter<SleepRecord> : RecordTable<SleepRecord> {
  static constexpr quint8 typeId = 11;
  static constexpr auto columns = std::tuple{
      column(0, &SleepRecord::id, Presence::Required, "id"),
      column(1, &SleepRecord::date, Presence::Required, "date"),
      column(2, &SleepRecord::bedtime, Presence::Required, "bedtime"),
      column(3, &SleepRecord::wakeTime, Presence::Required, "wake_time"),
      column(4, &SleepRecord::source, Presence::Required, "source"),
      column(5, &SleepRecord::syncedToServer, Presence::Required),
      column(6, &SleepRecord::lat, Presence::Present, "lat"),
      column(7, &SleepRecord::lon, Presence::Present, "lon"),
      column(8, &SleepRecord::locationId, Presence::Optional, "location_id"),
  };
  static constexpr auto schema = schemaOf(columns);
  // Refuses a night without valid instants: it could not be read back.
  static void write(const SleepRecord& record, FieldTable& out);
};

// Made once, in screen_time_boxes.cpp.
extern template class Box<SleepRecord>;

}  // namespace pm::store
