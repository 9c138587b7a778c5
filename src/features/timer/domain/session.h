#pragma once

#include "core/store/type_adapter.h"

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
struct TypeAdapter<Session> {
  static constexpr quint8 typeId = 0;
  static void write(const Session& session, FieldTable& out);
  static Session read(const FieldTable& in);
  // What read requires, in the order it checks: lets a box check sessions without building them.
  static constexpr FieldRule schema[] = {
      {0, FieldKind::Text, Presence::Required},      {1, FieldKind::Int, Presence::Required},
      {2, FieldKind::DateTime, Presence::Required},  {3, FieldKind::Bool, Presence::Required},
      {4, FieldKind::Text, Presence::Required},      {5, FieldKind::Bool, Presence::Required},
      {6, FieldKind::Text, Presence::Present},       {7, FieldKind::Text, Presence::Present},
      {8, FieldKind::Text, Presence::Optional},      {9, FieldKind::Text, Presence::Optional},
      {10, FieldKind::Text, Presence::Optional},     {11, FieldKind::Real, Presence::Optional},
      {12, FieldKind::Real, Presence::Optional},     {13, FieldKind::Text, Presence::Optional},
  };
};

}  // namespace pm::store
