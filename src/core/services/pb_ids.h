#pragma once

#include <QString>

namespace pm {

// A new random record id: 15 characters of [a-z0-9] from a cryptographically secure source.
QString pbId();

// The record id derived from a text; every device derives the same id from the same seed.
QString pbDeterministicId(const QString& seed);

}  // namespace pm
