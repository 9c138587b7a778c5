#include "features/auth/domain/app_user.h"

namespace pm {

QString AppUser::displayName() const {
  if (!name.isEmpty()) return name;
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  return at < 0 ? email : email.left(at);
}

QString AppUser::initial() const {
  const QString shown = displayName();
  if (shown.isEmpty()) return QStringLiteral("?");
  // A character outside the basic plane takes two code units; half of one draws as a box.
  const qsizetype length = shown.at(0).isHighSurrogate() && shown.size() > 1 ? 2 : 1;
  return shown.left(length).toUpper();
}

}  // namespace pm
