#include "features/auth/domain/app_user.h"

namespace pm {

QString AppUser::displayName() const {
  if (!name.isEmpty()) return name;
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  return at < 0 ? email : email.left(at);
}

QString AppUser::initial() const {
  const QString shown = displayName();
  return shown.isEmpty() ? QStringLiteral("?") : shown.left(1).toUpper();
}

}  // namespace pm
