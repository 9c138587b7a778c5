#include "core/router/app_router.h"

#include <gtest/gtest.h>

using namespace pm;

TEST(Router, NestedRoutesStacksAndTheRedirectLimit) {
  int hops = 0;
  AppRouter::Config config;
  config.routes = {RouteDef::page(QStringLiteral("/a"), QStringLiteral("A"),
                                  {RouteDef::page(QStringLiteral(":id"), QStringLiteral("AId"))}),
                   RouteDef::page(QStringLiteral("/b"), QStringLiteral("B")),
                   RouteDef::page(QStringLiteral("/loop"), QStringLiteral("Loop"))};
  config.initialLocation = QStringLiteral("/a");
  config.redirect = [&hops](const RouteState& s) -> std::optional<QString> {
    // "/hop/N" redirects N times before it lands on /b; "/loop" forever.
    if (s.path.startsWith(QStringLiteral("/hop/"))) {
      ++hops;
      const int n = s.path.mid(5).toInt();
      return n <= 1 ? QStringLiteral("/b") : QStringLiteral("/hop/%1").arg(n - 1);
    }
    if (s.path == QStringLiteral("/loop")) return QStringLiteral("/loop?again=%1").arg(++hops);
    return std::nullopt;
  };
  AppRouter router(config);
  EXPECT_EQ(router.location(), QStringLiteral("/a"));
  router.push(QStringLiteral("/a/x%20y"));
  EXPECT_EQ(router.state().param(QStringLiteral("id")), QStringLiteral("x y"));
  EXPECT_TRUE(router.canPop());
  router.pop();
  EXPECT_EQ(router.location(), QStringLiteral("/a"));
  EXPECT_FALSE(router.canPop());

  router.go(QStringLiteral("/hop/5"));  // five redirects: allowed
  EXPECT_EQ(router.location(), QStringLiteral("/b"));
  EXPECT_TRUE(router.state().error.isEmpty());
  router.go(QStringLiteral("/hop/6"));  // six: one too many
  EXPECT_EQ(router.state().error, QStringLiteral("Too many redirects"));
  router.go(QStringLiteral("/loop"));
  EXPECT_EQ(router.state().error, QStringLiteral("Too many redirects"));
  router.go(QStringLiteral("/nowhere"));
  EXPECT_EQ(router.state().error, QStringLiteral("Page not found"));
}
