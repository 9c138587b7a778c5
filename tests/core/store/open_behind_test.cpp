// Boxes whose records are read on a worker thread (BoxStore::openBoxBehind): whoever asks the store for
// such a box before the reading ends waits for it and gets every record.
#include "store_fixture.h"

#include "core/store/store_errors.h"
#include "support/test_env.h"

#include <QThreadPool>

#include <functional>
#include <future>
#include <latch>
#include <thread>

using namespace pm;
using namespace pm::store;
using namespace pm::test;

namespace {

// Keeps every thread of the shared pool busy until released, so that a reading queued meanwhile cannot
// have started, let alone ended.
class PoolHold {
 public:
  PoolHold() {
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    std::latch started(threads);
    std::shared_future<void> gate = _gate.get_future().share();
    for (int i = 0; i < threads; ++i)
      pool.start([&started, gate] {
        started.count_down();
        gate.wait();
      });
    started.wait();
  }
  ~PoolHold() {
    release();
    QThreadPool::globalInstance()->waitForDone();
  }
  void release() {
    if (!_released) _gate.set_value();
    _released = true;
  }

 private:
  std::promise<void> _gate;
  bool _released = false;
};

constexpr int kSessions = 4000;

std::vector<std::pair<BoxKey, Session>> manySessions() {
  std::vector<std::pair<BoxKey, Session>> out;
  for (int i = 0; i < kSessions; ++i) {
    const QString id = QStringLiteral("s%1").arg(i, 5, 10, QLatin1Char('0'));
    out.emplace_back(id, sampleSession(id, 60 + i));
  }
  return out;
}

}  // namespace

TEST_F(StoreTest, ABoxAskedForBeforeItsReadingEndsWaitsAndHasEveryRecord) {
  store->openBox<Session>(QStringLiteral("sessions"))->putAll(manySessions());
  const std::vector<std::pair<QString, std::function<int(BoxStore&)>>> firstUses = {
      {"openedBox", [](BoxStore& s) { return s.openedBox<Session>(QStringLiteral("sessions"))->length(); }},
      {"openBox", [](BoxStore& s) { return s.openBox<Session>(QStringLiteral("sessions"))->length(); }},
      {"isBoxOpen",
       [](BoxStore& s) {
         return s.isBoxOpen(QStringLiteral("sessions"))
                    ? s.openedBox<Session>(QStringLiteral("sessions"))->length()
                    : -1;
       }},
  };
  for (const auto& [name, use] : firstUses) {
    reopenStore();
    PoolHold hold;
    store->openBoxBehind<Session>(QStringLiteral("sessions"));
    std::thread releasing([&hold] { hold.release(); });
    const int seen = use(*store);
    releasing.join();
    EXPECT_EQ(seen, kSessions) << name.toStdString();
    const auto box = store->openedBox<Session>(QStringLiteral("sessions"));
    EXPECT_EQ(box->get(QStringLiteral("s01234")), sampleSession(QStringLiteral("s01234"), 60 + 1234))
        << name.toStdString();
  }

  // Closing the store waits for a reading under way; the box's lock goes with it.
  reopenStore();
  {
    PoolHold hold;
    store->openBoxBehind<Session>(QStringLiteral("sessions"));
    std::thread releasing([&hold] { hold.release(); });
    store.reset();
    releasing.join();
  }
  reopenStore();
  EXPECT_EQ(store->openBox<Session>(QStringLiteral("sessions"))->length(), kSessions);
}

TEST_F(StoreTest, ABoxReadBehindIsResetWhenUnreadableAndTheLineIsWrittenWhenItSettles) {
  const QByteArray corrupt = frame("k", [](codec::Writer& w) { w.u8(99); });
  writeBytes("topics.box", corrupt);
  LogCapture log;
  VirtualTime time;
  store->openBoxBehind<Session>(QStringLiteral("topics"));
  runSync(store->openingsSettled());
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_EQ(log.lines()[0],
            QStringLiteral(
                "[store] box \"topics\" failed to open (Cannot read box \"topics\": key \"k\": unknown type "
                "tag 99) \u2014 resetting"));
  const QStringList aside = filesMatching(QStringLiteral("topics.box.corrupt.*"));
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(aside[0], QStringLiteral("topics.box.corrupt.20260101-000000-000"));
  EXPECT_EQ(bytes(aside[0]), corrupt);
  const auto box = store->openedBox<Session>(QStringLiteral("topics"));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->length(), 0);
  box->put(QStringLiteral("a"), sampleSession(QStringLiteral("a")));
  reopenStore();
  EXPECT_EQ(store->openBox<Session>(QStringLiteral("topics"))->length(), 1);
}

TEST_F(StoreTest, ABoxWhoseReadingFailedIsAFailureToWhoeverAsksForItNotAMissingBox) {
  writeBytes("topics.box", frame("k", [](codec::Writer& w) { w.u8(99); }));
  LogCapture log;
  VirtualTime time;
  {
    PoolHold hold;
    store->openBoxBehind<Session>(QStringLiteral("topics"));
    // Moving the unreadable file aside needs the box's lock file, which is now a folder.
    QFile::remove(path(QStringLiteral("topics.lock")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("topics.lock")));
  }
  EXPECT_THROW(store->openedBox<Session>(QStringLiteral("topics")), Error);
  EXPECT_FALSE(store->isBoxOpen(QStringLiteral("topics")));
  EXPECT_THROW(runSync(store->openingsSettled()), Error);

  // Once the box can be opened again, it is an open box like any other.
  ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("topics.lock")));
  writeBytes("topics.box", QByteArray());
  store->openBox<Session>(QStringLiteral("topics"));
  EXPECT_NO_THROW(EXPECT_TRUE(store->openedBox<Session>(QStringLiteral("topics"))));
}

TEST_F(StoreTest, ABoxReadBehindThatAnotherInstanceHoldsFailsAtOnce) {
  store->openBox<Session>(QStringLiteral("topics"))
      ->put(QStringLiteral("a"), sampleSession(QStringLiteral("a")));
  auto other = makeStore();
  LogCapture log;
  EXPECT_THROW(other->openBoxBehind<Session>(QStringLiteral("topics")), BoxLockedError);
  EXPECT_FALSE(other->isBoxOpen(QStringLiteral("topics")));
  runSync(other->openingsSettled());
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_TRUE(filesMatching(QStringLiteral("*.corrupt*")).isEmpty());
  EXPECT_EQ(store->openedBox<Session>(QStringLiteral("topics"))->length(), 1);

  // Asked for again with another type: refused as openBox refuses it.
  EXPECT_THROW(store->openBoxBehind<SleepRecord>(QStringLiteral("topics")), Error);
}

TEST_F(StoreTest, AHeldReadingWaitsForItsReleaseOrTheFirstUseOfABox) {
  store->openBox<Session>(QStringLiteral("sessions"))->putAll(manySessions());
  const QByteArray corrupt = frame("k", [](codec::Writer& w) { w.u8(99); });
  // An unreadable box shows whether it was read: its reading moves the file aside.
  const auto topicsRead = [this] {
    QThreadPool::globalInstance()->waitForDone();
    return !filesMatching(QStringLiteral("topics.box.corrupt.*")).isEmpty();
  };
  const auto reopenWithTopicsUnreadable = [this, &corrupt] {
    reopenStore();
    for (const QString& name : filesMatching(QStringLiteral("topics.box*"))) QFile::remove(path(name));
    writeBytes("topics.box", corrupt);
  };
  const auto openBothHeld = [this, &reopenWithTopicsUnreadable] {
    reopenWithTopicsUnreadable();
    store->holdReadings();
    store->openBoxBehind<Session>(QStringLiteral("sessions"));
    store->openBoxBehind<Session>(QStringLiteral("topics"));
  };
  LogCapture log;
  VirtualTime time;

  // The first use of one box reads it whole and hands the others to the workers.
  openBothHeld();
  EXPECT_FALSE(topicsRead());
  EXPECT_EQ(store->openedBox<Session>(QStringLiteral("sessions"))->length(), kSessions);
  EXPECT_TRUE(topicsRead());
  runSync(store->openingsSettled());
  EXPECT_EQ(store->openedBox<Session>(QStringLiteral("topics"))->length(), 0);

  // Released, they are read as if never held.
  openBothHeld();
  EXPECT_FALSE(topicsRead());
  store->releaseReadings();
  runSync(store->openingsSettled());
  EXPECT_TRUE(topicsRead());
  EXPECT_EQ(store->openedBox<Session>(QStringLiteral("sessions"))->length(), kSessions);

  // Released before they are held, they are not held.
  reopenWithTopicsUnreadable();
  store->releaseReadings();
  store->holdReadings();
  store->openBoxBehind<Session>(QStringLiteral("topics"));
  EXPECT_TRUE(topicsRead());

  // A store closed with readings held drops them unread and lets their boxes go.
  openBothHeld();
  store.reset();
  EXPECT_FALSE(topicsRead());
  EXPECT_EQ(bytes(QStringLiteral("topics.box")), corrupt);
  reopenStore();
  EXPECT_EQ(store->openBox<Session>(QStringLiteral("sessions"))->length(), kSessions);
}
