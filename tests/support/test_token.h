#pragma once

#include <QByteArray>
#include <QString>

namespace pm::test {

// A token of the server's shape (header, payload, signature) around the given payload. Unsigned: the
// client only reads it; the signature is the server's business.
QString unsignedToken(const QByteArray& payload);
// One for the user id, expiring at the given second since the epoch.
QString unsignedToken(const QString& userId, qint64 expiresAtSecs);

}  // namespace pm::test
