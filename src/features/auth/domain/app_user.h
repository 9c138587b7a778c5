#pragma once

#include <QString>

namespace pm {

// The signed-in user, built afresh from the backend's auth record.
struct AppUser {
  QString id;
  QString email;
  QString name;
  QString avatarUrl;

  // The name, else the part of the e-mail before the first "@".
  QString displayName() const {
    if (!name.isEmpty()) return name;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at < 0 ? email : email.left(at);
  }
  QString initial() const {
    const QString shown = displayName();
    return shown.isEmpty() ? QStringLiteral("?") : shown.left(1).toUpper();
  }

  bool operator==(const AppUser&) const = default;
};

}  // namespace pm
