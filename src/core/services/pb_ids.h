#pragma once

#include <QString>

namespace pm {

// A new random record id: 15 characters of [a-z0-9] from a cryptographically secure source.
QString pbId();

// The record id derived from a text; every device derives the same id from the same seed.
QString pbDeterministicId(const QString& seed);

namespace store {
class BoxStore;
}

// This device's id: a pbId made once and kept in the `settings` box.
QString thisDeviceId(store::BoxStore& store);

}  // namespace pm
