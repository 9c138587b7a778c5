#include "features/timer/domain/session.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<Session>::write(const Session& s, FieldTable& out) {
  // A record that could not be read back must never reach the file.
  if (!s.completedAt.isValid()) throw Error(QStringLiteral("Session %1 has no valid completedAt").arg(s.id));
  RecordTable::write(s, out);
}

}  // namespace pm::store
