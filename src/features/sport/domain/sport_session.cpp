#include "features/sport/domain/sport_session.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<SportSession>::write(const SportSession& s, FieldTable& out) {
  if (!s.startedAt.isValid()) throw Error(QStringLiteral("SportSession %1 has no valid startedAt").arg(s.id));
  RecordTable::write(s, out);
}

}  // namespace pm::store
