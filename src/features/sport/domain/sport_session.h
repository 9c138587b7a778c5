#pragma once

#include "core/store/type_adapter.h"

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
struct TypeAdapter<SportSession> {
  static constexpr quint8 typeId = 10;
  static void write(const SportSession& session, FieldTable& out);
  static SportSession read(const FieldTable& in);
};

}  // namespace pm::store
