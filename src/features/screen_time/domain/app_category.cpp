#include "features/screen_time/domain/app_category.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<DetectedApp>::write(const DetectedApp& a, FieldTable& out) {
  if (!a.firstSeen.isValid()) throw Error(QStringLiteral("DetectedApp %1 has no valid firstSeen").arg(a.bundleId));
  RecordTable::write(a, out);
}

}  // namespace pm::store
