#include "store_fixture.h"

#include "core/async/task.h"
#include "core/store/open_box_safe.h"
#include "core/store/store_errors.h"
#include "support/test_env.h"

using namespace pm;
using namespace pm::store;
using namespace pm::test;

TEST_F(StoreTest, SafeOpenerReturnsASoundBoxUntouched) {
  store->openBox<Session>(QStringLiteral("topics"))->put(QStringLiteral("a"), sampleSession(QStringLiteral("a")));
  reopenStore();
  LogCapture log;
  auto box = runSync(openBoxSafe<Session>(QStringLiteral("topics"), *store));
  EXPECT_EQ(box->length(), 1);
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(StoreTest, SafeOpenerMovesAnUndecodableBoxAsideAndOpensItEmpty) {
  const QByteArray corrupt = frame("k", [](codec::Writer& w) { w.u8(99); });
  writeBytes("topics.box", corrupt);
  LogCapture log;
  VirtualTime time;
  auto box = runSync(openBoxSafe<Session>(QStringLiteral("topics"), *store));
  EXPECT_TRUE(box->isOpen());
  EXPECT_EQ(box->length(), 0);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_EQ(log.lines()[0],
            QStringLiteral("[store] box \"topics\" failed to open (Cannot read box \"topics\": key \"k\": unknown type "
                           "tag 99) \u2014 resetting"));
  const QStringList aside = filesMatching(QStringLiteral("topics.box.corrupt.*"));
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(aside[0], QStringLiteral("topics.box.corrupt.20260101-000000-000"));
  EXPECT_EQ(bytes(aside[0]), corrupt);

  // A second reset in the same instant keeps both files.
  box->put(QStringLiteral("x"), sampleSession(QStringLiteral("x")));
  store->closeBox(QStringLiteral("topics"));
  writeBytes("topics.box", corrupt);
  runSync(openBoxSafe<Session>(QStringLiteral("topics"), *store));
  EXPECT_EQ(filesMatching(QStringLiteral("topics.box.corrupt.*")).size(), 2);
}

TEST_F(StoreTest, SafeOpenerLetsASecondFailureThrough) {
  LogCapture log;
  int attempts = 0;
  auto open = [&]() -> std::shared_ptr<Box<Session>> {
    ++attempts;
    throw BoxDecodeError(QStringLiteral("still unreadable"));
  };
  EXPECT_TRUE(failsWith<BoxDecodeError>(failureOf(openBoxSafe(QStringLiteral("topics"), open, *store))));
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(StoreTest, SafeOpenerDoesNotResetALockedBoxOrOnIoErrors) {
  store->openBox<Session>(QStringLiteral("topics"))->put(QStringLiteral("a"), sampleSession(QStringLiteral("a")));
  auto other = makeStore();
  LogCapture log;
  EXPECT_TRUE(failsWith<BoxLockedError>(failureOf(openBoxSafe<Session>(QStringLiteral("topics"), *other))));
  int attempts = 0;
  auto failing = [&]() -> Task<std::shared_ptr<Box<Session>>> {
    ++attempts;
    throw Error(QStringLiteral("Cannot read: Input/output error"));
    co_return std::shared_ptr<Box<Session>>();
  };
  EXPECT_TRUE(failsWith<Error>(failureOf(openBoxSafe(QStringLiteral("topics"), failing, *other))));
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_TRUE(filesMatching(QStringLiteral("*.corrupt*")).isEmpty());
  EXPECT_EQ(store->openBox<Session>(QStringLiteral("topics"))->length(), 1);
}
