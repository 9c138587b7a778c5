#include "platform/method_channel.h"

#include <QHash>

namespace pm {

namespace {
QHash<QString, ChannelHandler>& handlers() {
  static QHash<QString, ChannelHandler> map;
  return map;
}
}  // namespace

Task<QVariant> MethodChannel::invokeMethod(const QString& method, const QVariant& arguments) const {
  // Copy the handler: it may be replaced while this call is suspended.
  const ChannelHandler handler = handlers().value(_name);
  if (!handler) {
    throw ChannelError(QStringLiteral("unimplemented"), QStringLiteral("No handler for method ") + method +
                                                           QStringLiteral(" on channel ") + _name);
  }
  co_return co_await handler(method, arguments);
}

void MethodChannel::setHandler(const QString& channel, ChannelHandler handler) {
  if (handler) {
    handlers().insert(channel, std::move(handler));
  } else {
    handlers().remove(channel);
  }
}

bool MethodChannel::hasHandler(const QString& channel) { return handlers().contains(channel); }

}  // namespace pm
