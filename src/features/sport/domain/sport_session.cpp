#include "features/sport/domain/sport_session.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<SportSession>::write(const SportSession& s, FieldTable& out) {
  if (!s.startedAt.isValid()) throw Error(QStringLiteral("SportSession %1 has no valid startedAt").arg(s.id));
  out.add(0, Value::text(s.id));
  out.add(1, Value::text(s.sportType));
  out.add(2, Value::integer(s.durationSeconds));
  out.add(3, Value::dateTime(s.startedAt));
  out.add(4, Value::boolean(s.syncedToServer));
}

SportSession TypeAdapter<SportSession>::read(const FieldTable& in) {
  SportSession s;
  s.id = in.requiredText(0);
  s.sportType = in.requiredText(1);
  s.durationSeconds = in.requiredInteger(2);
  s.startedAt = in.requiredDateTime(3);
  s.syncedToServer = in.requiredBool(4);
  return s;
}

}  // namespace pm::store
