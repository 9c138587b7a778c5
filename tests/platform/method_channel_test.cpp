#include "platform/method_channel.h"

#include <gtest/gtest.h>

using namespace pm;

TEST(MethodChannel, RoutesToTheRegisteredHandlerAndFailsWithoutOne) {
  MethodChannel channel(QStringLiteral("test/channel"));
  EXPECT_THROW(runSync(channel.invokeMethod(QStringLiteral("ping"))), ChannelError);

  MethodChannel::setHandler(channel.name(), [](const QString& method, const QVariant& args) -> Task<QVariant> {
    if (method == QStringLiteral("fail")) throw ChannelError(QStringLiteral("bad"), QStringLiteral("no"));
    co_return QVariant(method + QLatin1Char(':') + args.toMap().value(QStringLiteral("x")).toString());
  });
  QVariantMap args{{QStringLiteral("x"), 3}};
  EXPECT_EQ(runSync(channel.invokeMethod(QStringLiteral("ping"), args)).toString(), QStringLiteral("ping:3"));
  try {
    runSync(channel.invokeMethod(QStringLiteral("fail")));
    FAIL();
  } catch (const ChannelError& e) {
    EXPECT_EQ(e.code(), QStringLiteral("bad"));
  }
  MethodChannel::setHandler(channel.name(), {});
  EXPECT_FALSE(MethodChannel::hasHandler(channel.name()));
}
