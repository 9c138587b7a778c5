#include "platform/app_links.h"

#include <QMetaMethod>

#include <utility>

namespace pm {

namespace {
// A command line can carry anything; an address longer than this is not a link of ours.
constexpr qsizetype kMaxLinkLength = 4096;
}  // namespace

AppLinks& AppLinks::instance() {
  static AppLinks links;
  return links;
}

bool AppLinks::isAccepted(const QUrl& link) {
  if (!link.isValid() || link.isRelative()) return false;
  const QString scheme = link.scheme();
  return scheme == QStringLiteral("pellmoor") || scheme == QStringLiteral("http") ||
         scheme == QStringLiteral("https");
}

void AppLinks::receiveArguments(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument.isEmpty() || argument.size() > kMaxLinkLength) continue;
    receive(QUrl(argument, QUrl::StrictMode));
  }
}

bool AppLinks::receive(const QUrl& link) {
  if (!isAccepted(link)) return false;
  if (isSignalConnected(QMetaMethod::fromSignal(&AppLinks::linkReceived))) {
    Q_EMIT linkReceived(link);
  } else {
    _pending.append(link);
  }
  return true;
}

QList<QUrl> AppLinks::takePending() { return std::exchange(_pending, {}); }

}  // namespace pm
