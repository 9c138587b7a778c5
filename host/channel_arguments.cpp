#include "channel_arguments.h"

#include <cmath>

namespace pm::host {

std::optional<double> numberArgument(const QVariant& arguments, const QString& key) {
  const QVariant value = arguments.toMap().value(key);
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double: {
      const double number = value.toDouble();
      if (std::isfinite(number)) return number;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace pm::host
