#pragma once

#include <QString>

namespace pm::store {

// The bracketed tag of the store's own log lines.
inline QString storeLogTag() { return QStringLiteral("[store]"); }

}  // namespace pm::store
