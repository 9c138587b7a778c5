#include "features/timer/domain/session.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<Session>::write(const Session& s, FieldTable& out) {
  // A record that could not be read back must never reach the file.
  if (!s.completedAt.isValid()) throw Error(QStringLiteral("Session %1 has no valid completedAt").arg(s.id));
  out.add(0, Value::text(s.id));
  out.add(1, Value::integer(s.durationSeconds));
  out.add(2, Value::dateTime(s.completedAt));
  out.add(3, Value::boolean(s.completed));
  out.add(4, Value::text(s.mode));
  out.add(5, Value::boolean(s.syncedToServer));
  out.add(6, Value::optionalText(s.topicId));
  out.add(7, Value::optionalText(s.pbId));
  out.add(8, Value::text(s.source));
  out.add(9, Value::text(s.category));
  out.add(10, Value::text(s.sportType));
  out.add(11, Value::optionalReal(s.lat));
  out.add(12, Value::optionalReal(s.lon));
  out.add(13, Value::text(s.locationId));
}

Session TypeAdapter<Session>::read(const FieldTable& in) {
  Session s;
  s.id = in.requiredText(0);
  s.durationSeconds = in.requiredInteger(1);
  s.completedAt = in.requiredDateTime(2);
  s.completed = in.requiredBool(3);
  s.mode = in.requiredText(4);
  s.syncedToServer = in.requiredBool(5);
  in.requirePresent(6);
  s.topicId = in.optionalText(6);
  in.requirePresent(7);
  s.pbId = in.optionalText(7);
  // Fields 8 to 13 came later; older records lack them.
  s.source = in.text(8, QStringLiteral("hard"));
  s.category = in.text(9, QStringLiteral("study"));
  s.sportType = in.text(10);
  s.lat = in.optionalReal(11);
  s.lon = in.optionalReal(12);
  s.locationId = in.text(13);
  return s;
}

}  // namespace pm::store
