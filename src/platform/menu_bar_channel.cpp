#include "platform/menu_bar_channel.h"

#include "platform/method_channel.h"

#include <QVariantMap>

namespace pm {

namespace {
// The host relies on nothing coming back, and the timer must never see a failure here.
Task<> invokeQuietly(QString method, QVariant arguments) {
  try {
    co_await MethodChannel(kMenuBarChannel).invokeMethod(method, arguments);
  } catch (...) {
  }
}
}  // namespace

Task<> MenuBarChannel::startTimer(int peopleStudying, qint64 startedAtEpoch) {
  QVariantMap args;
  args.insert(QStringLiteral("startedAt"), static_cast<double>(startedAtEpoch));
  args.insert(QStringLiteral("peopleStudying"), peopleStudying);
  return invokeQuietly(QStringLiteral("startTimer"), args);
}

Task<> MenuBarChannel::stopTimer() { return invokeQuietly(QStringLiteral("stopTimer"), QVariant()); }

Task<> MenuBarChannel::updatePeople(int peopleStudying) {
  QVariantMap args;
  args.insert(QStringLiteral("peopleStudying"), peopleStudying);
  return invokeQuietly(QStringLiteral("updatePeople"), args);
}

}  // namespace pm
