#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace pm {

// A finished period of study or sport, kept in the box `sessions` under its id.
struct Session {
  QString id;
  qint64 durationSeconds = 0;
  QDateTime completedAt;  // the end; the start is completedAt minus durationSeconds
  bool completed = true;
  QString mode = QStringLiteral("pomodoro");  // "chrono", "timer", "exam" or "pomodoro"
  bool syncedToServer = false;
  std::optional<QString> topicId;
  std::optional<QString> pbId;  // never set; written as none
  QString source = QStringLiteral("hard");     // "hard" or "soft"
  QString category = QStringLiteral("study");  // "study" or "sport"
  QString sportType;
  std::optional<double> lat;
  std::optional<double> lon;
  QString locationId;  // empty when none

  // Both coordinates set and not both 0.
  bool hasCoords() const { return lat && lon && !(*lat == 0 && *lon == 0); }

  bool operator==(const Session&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<Session> : RecordTable<Session> {
  static constexpr quint8 typeId = 0;
  static constexpr auto columns = std::tuple{
      column(0, &Session::id, Presence::Required, "id"),
      column(1, &Session::durationSeconds, Presence::Required, "duration"),
      // Sent as "started_at" (completedAt minus the duration), which the session repository derives.
      column(2, &Session::completedAt, Presence::Required),
      column(3, &Session::completed, Presence::Required, "completed"),
      column(4, &Session::mode, Presence::Required, "mode"),
      column(5, &Session::syncedToServer, Presence::Required),
      column(6, &Session::topicId, Presence::Present, "topic_id"),
      column(7, &Session::pbId, Presence::Present),
      // Fields 8 to 13 came later; older records lack them.
      column(8, &Session::source, Presence::Optional, "source"),
      column(9, &Session::category, Presence::Optional, "category"),
      column(10, &Session::sportType, Presence::Optional, "sport_type"),
      column(11, &Session::lat, Presence::Optional, "lat"),
      column(12, &Session::lon, Presence::Optional, "lon"),
      column(13, &Session::locationId, Presence::Optional, "location_id"),
  };
  static constexpr auto schema = schemaOf(columns);
  // Refuses a session without a valid end: it could not be read back.
  static void write(const Session& session, FieldTable& out);
};

// Made once, in timer_boxes.cpp.
extern template class Box<Session>;

}  // namespace pm::store
