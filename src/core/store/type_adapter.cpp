#include "core/store/type_adapter.h"

namespace pm::store {

void TypeRegistry::add(quint8 typeId, Kind kind, std::type_index type) {
  Entry& e = _entries[typeId];
  if (e.kind != Kind::Unknown) {
    if (e.type == type) return;  // registering the same type again changes nothing
    throw Error(QStringLiteral("type id %1 is already registered for another type").arg(typeId));
  }
  e = Entry{kind, type};
}

}  // namespace pm::store
