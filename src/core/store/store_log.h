#pragma once

#include <QString>

namespace pm::store {

// The bracketed tag of the store's own log lines.
inline QString storeLogTag() { return QStringLiteral("[store]"); }

// The line of a box whose content could not be decoded and is reset.
inline QString boxResetLine(const QString& name, const QString& failure) {
  return storeLogTag() + QStringLiteral(" box \"") + name + QStringLiteral("\" failed to open (") + failure +
         QStringLiteral(") \u2014 resetting");
}

}  // namespace pm::store
