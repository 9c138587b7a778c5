#pragma once

#include <QVariant>

#include <optional>

namespace pm::host {

// A finite number from a channel argument map; texts and other kinds are not numbers.
std::optional<double> numberArgument(const QVariant& arguments, const QString& key);

}  // namespace pm::host
