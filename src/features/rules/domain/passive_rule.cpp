#include "features/rules/domain/passive_rule.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<RuleViolation>::write(const RuleViolation& v, FieldTable& out) {
  if (!v.at.isValid()) throw Error(QStringLiteral("RuleViolation %1 has no valid instant").arg(v.id));
  RecordTable::write(v, out);
}

}  // namespace pm::store
