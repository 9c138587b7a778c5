#pragma once

#include <QString>

namespace pm {

// The signed-in user, built from the backend's auth record.
struct AppUser {
  QString id;
  QString email;
  QString name;
  QString avatarUrl;

  // The name, else the part of the e-mail before "@".
  QString displayName() const;
  // The first character of displayName in upper case, "?" when it is empty.
  QString initial() const;

  bool operator==(const AppUser&) const = default;
};

}  // namespace pm
