#include "platform/usage_tracker_channel.h"

#include "platform/method_channel.h"

namespace pm {

Task<bool> UsageTrackerChannel::setup() {
  const QVariant answer = co_await MethodChannel(kUsageTrackerChannel).invokeMethod(QStringLiteral("setup"));
  co_return answer.isValid() && !answer.isNull() && answer.toBool();
}

}  // namespace pm
