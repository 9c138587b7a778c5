#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

#include <QDateTime>
#include <QString>

namespace pm {

// The sport view of one session; also the record type of the box `sport_sessions`, which is opened
// at start-up and otherwise left alone.
struct SportSession {
  QString id;
  QString sportType;
  qint64 durationSeconds = 0;
  QDateTime startedAt;
  bool syncedToServer = false;

  bool operator==(const SportSession&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<SportSession> : RecordTable<SportSession> {
  static constexpr quint8 typeId = 10;
  static constexpr auto columns = std::tuple{
      // No backend collection.
      column(0, &SportSession::id, Presence::Required),
      column(1, &SportSession::sportType, Presence::Required),
      column(2, &SportSession::durationSeconds, Presence::Required),
      column(3, &SportSession::startedAt, Presence::Required),
      column(4, &SportSession::syncedToServer, Presence::Required),
  };
  static constexpr auto schema = schemaOf(columns);
  // Refuses a session without a valid start: it could not be read back.
  static void write(const SportSession& session, FieldTable& out);
};

// Made once, in sport_boxes.cpp.
extern template class Box<SportSession>;

}  // namespace pm::store
