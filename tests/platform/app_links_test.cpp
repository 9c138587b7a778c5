#include "platform/app_links.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pm;

TEST(AppLinks, QueuesAcceptedLinksUntilAListenerTakesThem) {
  AppLinks links;
  links.receiveArguments({QStringLiteral("pellmoor://join/ABC123"), QStringLiteral("--verbose"),
                          QStringLiteral("/home/me/file.txt"), QStringLiteral("file:///etc/passwd"),
                          QStringLiteral("javascript:alert(1)"), QStringLiteral("https://example.org/x"),
                          QStringLiteral("http://[broken"), QString(), QStringLiteral("PELLMOOR://join/UPPER")});
  const QList<QUrl> pending = links.takePending();
  ASSERT_EQ(pending.size(), 3);
  EXPECT_EQ(pending.at(0), QUrl(QStringLiteral("pellmoor://join/ABC123")));
  EXPECT_EQ(pending.at(1), QUrl(QStringLiteral("https://example.org/x")));
  EXPECT_EQ(pending.at(2).scheme(), QStringLiteral("pellmoor"));
  EXPECT_TRUE(links.takePending().isEmpty());

  // With a listener, links go straight to it and nothing waits.
  QSignalSpy spy(&links, &AppLinks::linkReceived);
  EXPECT_TRUE(links.receive(QUrl(QStringLiteral("pellmoor://join/LIVE"))));
  EXPECT_FALSE(links.receive(QUrl(QStringLiteral("mailto:a@b.c"))));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toUrl(), QUrl(QStringLiteral("pellmoor://join/LIVE")));
  EXPECT_EQ(links.pendingCount(), 0);
}
