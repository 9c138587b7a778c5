#include "platform/screen_time_channel.h"

#include "platform/method_channel.h"

#include <QVariantMap>

namespace pm {

Task<> ScreenTimeChannel::presentPicker() {
  try {
    co_await MethodChannel(kScreenTimeChannel).invokeMethod(QStringLiteral("presentPicker"));
  } catch (...) {
  }
}

Task<> ScreenTimeChannel::startBlocking(qint64 untilEpochSeconds) {
  try {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("until"), untilEpochSeconds);
    co_await MethodChannel(kScreenTimeChannel).invokeMethod(QStringLiteral("startBlocking"), arguments);
  } catch (...) {
  }
}

}  // namespace pm
