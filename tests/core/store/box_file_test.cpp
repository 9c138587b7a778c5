#include "store_fixture.h"

#include "core/store/store_errors.h"
#include "support/test_env.h"

#include <QtEndian>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

using namespace pm;
using namespace pm::store;
using namespace pm::test;

TEST_F(StoreTest, FrameLayoutIsLengthKeyValueChecksum) {
  auto box = store->openUntypedBox(QStringLiteral("Layout"));  // names are lower-cased
  box->put("ab", Value::boolean(true));
  box->put(quint32(7), Value::integer(1));
  const QByteArray b = bytes("layout.box");
  ASSERT_EQ(b.size(), (4 + 4 + 2 + 4) + (4 + 5 + 9 + 4));
  EXPECT_EQ(b.left(10), QByteArray("\x0e\x00\x00\x00\x01\x02" "ab\x03\x01", 10));
  EXPECT_EQ(codec::crc32(b.constData(), 10), qFromLittleEndian<quint32>(b.constData() + 10));
  EXPECT_EQ(b.mid(14, 9), QByteArray("\x16\x00\x00\x00\x00\x07\x00\x00\x00", 9));
  EXPECT_TRUE(exists("layout.lock"));
  store->closeBox(QStringLiteral("layout"));
  EXPECT_FALSE(exists("layout.lock"));
}

TEST_F(StoreTest, KeysAndValuesComeInAscendingKeyOrder) {
  auto box = store->openUntypedBox(QStringLiteral("order"));
  box->putAll({{"b", Value::integer(2)}, {"B", Value::integer(0)}, {"a", Value::integer(1)}, {quint32(9), Value()}});
  box->put(3, Value());
  EXPECT_THROW(box->put(-1, Value()), Error);
  reopenStore();
  box = store->openUntypedBox(QStringLiteral("order"));
  std::vector<QString> keys;
  for (const BoxKey& k : box->keys()) keys.push_back(k.toString());
  EXPECT_EQ(keys, (std::vector<QString>{"3", "9", "B", "a", "b"}));
  EXPECT_EQ(box->values()[3].asInt(), 1);
}

TEST_F(StoreTest, SixtyTwoPutsOfOneKeyCompactToOneFrame) {
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  Session s = sampleSession(QStringLiteral("one"));
  qsizetype frameSize = 0;
  for (int i = 1; i <= 62; ++i) {
    s.durationSeconds = i;
    box->put(s.id, s);
    if (i == 1) frameSize = bytes("sessions.box").size();
    if (i == 61) {
      EXPECT_EQ(bytes("sessions.box").size(), 61 * frameSize);
    }
  }
  EXPECT_EQ(bytes("sessions.box").size(), frameSize);
  EXPECT_EQ(box->obsoleteFrames(), 0);
  EXPECT_FALSE(exists("sessions.boxc"));
  box->put(QStringLiteral("two"), sampleSession(QStringLiteral("two")));  // appends to the new file
  reopenStore();
  box = store->openBox<Session>(QStringLiteral("sessions"));
  EXPECT_EQ(box->get("one")->durationSeconds, 62);
  EXPECT_EQ(box->length(), 2);
}

TEST_F(StoreTest, CompactionKeepsFileOrderAndDropsDeletedKeys) {
  auto box = store->openUntypedBox(QStringLiteral("c"));
  for (int i = 0; i < 100; ++i) box->put(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), Value::integer(i));
  for (int i = 0; i < 61; ++i) box->remove(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')));
  // 61 obsolete frames, above 60 and above 0.15 x 39 keys: compacted to the 39 surviving puts.
  EXPECT_EQ(box->obsoleteFrames(), 0);
  const QByteArray b = bytes("c.box");
  EXPECT_EQ(b.size(), 39 * (4 + 6 + 9 + 4));
  EXPECT_EQ(b.mid(6, 4), QByteArray("k061"));
  reopenStore();
  box = store->openUntypedBox(QStringLiteral("c"));
  EXPECT_EQ(box->length(), 39);
  EXPECT_EQ(box->get("k099")->asInt(), 99);
}

TEST_F(StoreTest, ObsoleteFramesAreCountedOnOpeningToo) {
  auto box = store->openUntypedBox(QStringLiteral("count"));
  for (int i = 0; i < 50; ++i) box->put("same", Value::integer(i));
  box->remove("absent");
  box->remove("same");
  EXPECT_EQ(box->obsoleteFrames(), 50);
  reopenStore();
  box = store->openUntypedBox(QStringLiteral("count"));
  EXPECT_EQ(box->obsoleteFrames(), 50);
  for (int i = 0; i < 12; ++i) box->put("again", Value::integer(i));
  EXPECT_EQ(box->obsoleteFrames(), 0);  // 60 + 1 crossed the line
  EXPECT_EQ(bytes("count.box").size(), 4 + 7 + 9 + 4);
}

TEST_F(StoreTest, DeletingAKeyAppendsAShortFrameAndDeletingAnAbsentKeyWritesNothing) {
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  box->put(QStringLiteral("abc"), sampleSession(QStringLiteral("abc")));
  const qsizetype before = bytes("sessions.box").size();
  box->remove(QStringLiteral("abc"));
  EXPECT_EQ(bytes("sessions.box").size() - before, 4 + (1 + 1 + 3) + 4);
  const QByteArray after = bytes("sessions.box");
  box->remove(QStringLiteral("abc"));
  box->removeAll({QStringLiteral("nope"), QStringLiteral("abc")});
  EXPECT_EQ(bytes("sessions.box"), after);
  reopenStore();
  EXPECT_FALSE(store->openBox<Session>(QStringLiteral("sessions"))->containsKey("abc"));
}

TEST_F(StoreTest, TornLastFrameIsCutOff) {
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  box->put(QStringLiteral("a"), sampleSession(QStringLiteral("a")));
  const qsizetype good = bytes("sessions.box").size();
  box->put(QStringLiteral("b"), sampleSession(QStringLiteral("b")));
  store.reset();
  writeBytes("sessions.box", bytes("sessions.box").chopped(1));
  LogCapture log;
  store = makeStore();
  box = store->openBox<Session>(QStringLiteral("sessions"));
  EXPECT_EQ(box->keys(), std::vector<BoxKey>{QStringLiteral("a")});
  EXPECT_EQ(bytes("sessions.box").size(), good);
  EXPECT_EQ(log.lines(), QStringList{"Recovering corrupted box."});
}

TEST_F(StoreTest, BadChecksumEndsTheReadingEvenWithSoundFramesAfterIt) {
  auto box = store->openUntypedBox(QStringLiteral("crc"));
  box->put("a", Value::integer(1));
  const qsizetype first = bytes("crc.box").size();
  box->put("b", Value::integer(2));
  box->put("c", Value::integer(3));
  store.reset();
  QByteArray b = bytes("crc.box");
  b[first + 8] = char(b[first + 8] ^ 0x01);  // inside the value of "b"
  writeBytes("crc.box", b);
  store = makeStore();
  box = store->openUntypedBox(QStringLiteral("crc"));
  EXPECT_EQ(box->keys(), std::vector<BoxKey>{"a"});
  EXPECT_EQ(bytes("crc.box").size(), first);
}

TEST_F(StoreTest, CompactionFileIsRestoredOrDiscarded) {
  auto box = store->openUntypedBox(QStringLiteral("r"));
  box->put("kept", Value::integer(1));
  store.reset();
  const QByteArray data = bytes("r.box");

  // Only the compaction file: a compaction that replaced the data file but did not finish.
  QFile::rename(path("r.box"), path("r.boxc"));
  {
    LogCapture log;
    store = makeStore();
    EXPECT_EQ(store->openUntypedBox(QStringLiteral("r"))->get("kept")->asInt(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Restoring compacted file.")));
  }
  EXPECT_FALSE(exists("r.boxc"));
  EXPECT_EQ(bytes("r.box"), data);

  // Both files: a compaction cut short before its rename; the data file holds.
  store.reset();
  writeBytes("r.boxc", QByteArray("partial"));
  store = makeStore();
  EXPECT_EQ(store->openUntypedBox(QStringLiteral("r"))->get("kept")->asInt(), 1);
  EXPECT_FALSE(exists("r.boxc"));
}

TEST_F(StoreTest, ASecondInstanceIsRefusedAndLeavesTheBoxAlone) {
  auto box = store->openUntypedBox(QStringLiteral("shared"));
  box->put("k", Value::integer(1));
  writeBytes("shared.boxc", QByteArray("compaction under way"));
  auto other = makeStore();
  EXPECT_THROW(other->openUntypedBox(QStringLiteral("shared")), BoxLockedError);
  EXPECT_THROW(other->deleteBoxFromDisk(QStringLiteral("shared")), BoxLockedError);
  EXPECT_THROW(other->moveBoxAside(QStringLiteral("shared")), BoxLockedError);
  EXPECT_TRUE(exists("shared.boxc"));
  EXPECT_TRUE(exists("shared.lock"));
  box->put("k2", Value::integer(2));
  EXPECT_EQ(box->length(), 2);
  store->closeBox(QStringLiteral("shared"));
  EXPECT_EQ(other->openUntypedBox(QStringLiteral("shared"))->length(), 2);
}

TEST_F(StoreTest, OpeningTheSameBoxAgainReturnsItAndAnotherTypeIsRefused) {
  auto a = store->openBox<Session>(QStringLiteral("sessions"));
  EXPECT_EQ(store->openBox<Session>(QStringLiteral("SESSIONS")), a);
  EXPECT_THROW(store->openUntypedBox(QStringLiteral("sessions")), Error);
  EXPECT_THROW(store->openUntypedBox(QStringLiteral("../escape")), Error);
  BoxStore bare;
  bare.init(dir.path());
  EXPECT_THROW(bare.openBox<Session>(QStringLiteral("x")), Error);  // no adapter registered
}

TEST_F(StoreTest, ClearCutsTheFileAndDeleteFromDiskRemovesTheFiles) {
  auto box = store->openUntypedBox(QStringLiteral("gone"));
  for (int i = 0; i < 5; ++i) box->put(QString::number(i), Value::integer(i));
  box->put("0", Value::integer(9));
  box->clear();
  EXPECT_EQ(box->length(), 0);
  EXPECT_EQ(box->obsoleteFrames(), 0);
  EXPECT_EQ(bytes("gone.box").size(), 0);
  box->put("after", Value::integer(1));

  store->deleteBoxFromDisk(QStringLiteral("gone"));
  EXPECT_FALSE(box->isOpen());
  EXPECT_THROW(box->put("x", Value()), Error);
  EXPECT_FALSE(exists("gone.box"));
  EXPECT_FALSE(exists("gone.lock"));

  writeBytes("closed.box", QByteArray());
  writeBytes("closed.boxc", QByteArray());
  writeBytes("closed.lock", QByteArray());
  store->deleteBoxFromDisk(QStringLiteral("closed"));
  EXPECT_TRUE(filesMatching(QStringLiteral("closed*")).isEmpty());
}

TEST_F(StoreTest, ListenersHearEveryChangeUntilTheirHandleGoes) {
  auto box = store->openUntypedBox(QStringLiteral("heard"));
  std::vector<std::pair<QString, bool>> events;
  auto subscription = box->listen([&](const BoxEvent& e) {
    events.emplace_back(e.key.toString(), e.deleted);
    EXPECT_EQ(box->containsKey(e.key), !e.deleted);  // the content has changed already
  });
  box->putAll({{"a", Value::integer(1)}, {"b", Value::integer(2)}});
  box->remove("a");
  box->remove("a");
  box->clear();
  EXPECT_EQ(events, (std::vector<std::pair<QString, bool>>{{"a", false}, {"b", false}, {"a", true}, {"b", true}}));
  subscription.reset();
  box->put("c", Value());
  EXPECT_EQ(events.size(), 4u);
}

namespace {
// Lets the process write files only up to a size for a scope (the write fails beyond it).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &_old);
    rlimit limit{bytes, _old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &_old); }

 private:
  rlimit _old{};
};
}  // namespace

TEST_F(StoreTest, AFailedAppendIsCutBackAndLosesNothingAfterIt) {
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  box->put(QStringLiteral("a"), sampleSession(QStringLiteral("a")));
  const QByteArray before = bytes("sessions.box");
  int heard = 0;
  auto sub = box->listen([&](const BoxEvent&) { ++heard; });
  {
    FileSizeLimit limit(before.size() + 20);  // room for part of a frame only
    EXPECT_THROW(box->putAll({{QStringLiteral("b"), sampleSession(QStringLiteral("b"))},
                              {QStringLiteral("a"), sampleSession(QStringLiteral("a"), 1)}}),
                 Error);
  }
  EXPECT_EQ(bytes("sessions.box"), before);
  EXPECT_EQ(box->keys(), std::vector<BoxKey>{QStringLiteral("a")});
  EXPECT_EQ(box->get("a")->durationSeconds, 1500);
  EXPECT_EQ(box->obsoleteFrames(), 0);
  EXPECT_EQ(heard, 0);
  box->put(QStringLiteral("c"), sampleSession(QStringLiteral("c")));
  reopenStore();
  EXPECT_EQ(store->openBox<Session>(QStringLiteral("sessions"))->length(), 2);
}

// A process killed with SIGKILL at each step of a whole replacement leaves the old content or the new one,
// never an empty or partial box: a record kept by both is there whatever the moment.
TEST_F(StoreTest, AReplacementKilledAtAnyStepLeavesTheOldOrTheNewContentWhole) {
  const std::vector<ReplaceStep> steps{ReplaceStep::Begun, ReplaceStep::Written, ReplaceStep::Flushed,
                                       ReplaceStep::Renamed};
  for (std::size_t k = 0; k <= steps.size(); ++k) {
    SCOPED_TRACE("stopped after step " + std::to_string(k));
    {
      auto box = store->openBox<Session>(QStringLiteral("sessions"));
      std::vector<std::pair<BoxKey, Session>> old;
      for (const char* id : {"dropped1", "dropped2", "kept"})
        old.emplace_back(QString::fromLatin1(id), sampleSession(id));
      box->replaceAll(std::move(old));
    }
    store.reset();  // the child takes the box's lock
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      BoxStore inChild;
      inChild.init(dir.path());
      inChild.registerAdapter<Session>();
      auto box = inChild.openBox<Session>(QStringLiteral("sessions"));
      std::vector<std::pair<BoxKey, Session>> next;
      for (const char* id : {"added", "kept"})
        next.emplace_back(QString::fromLatin1(id), sampleSession(id, 60));
      box->replaceAll(std::move(next), [&](ReplaceStep step) {
        if (k < steps.size() && step == steps[k]) ::raise(SIGKILL);
      });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (k < steps.size()) ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    else ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    store = makeStore();
    auto box = store->openBox<Session>(QStringLiteral("sessions"));
    std::vector<QString> ids;
    for (const auto& key : box->keys()) ids.push_back(key.toString());
    const bool renamed = k >= 3;
    const std::vector<QString> expected = renamed ? std::vector<QString>{"added", "kept"}
                                                  : std::vector<QString>{"dropped1", "dropped2", "kept"};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(box->get(QStringLiteral("kept"))->durationSeconds, renamed ? 60 : 1500);
    EXPECT_FALSE(exists(QStringLiteral("sessions.boxc")));
    // A write after it lands in the file the box now has.
    box->put(QStringLiteral("later"), sampleSession(QStringLiteral("later")));
    reopenStore();
    EXPECT_TRUE(store->openBox<Session>(QStringLiteral("sessions"))->containsKey(QStringLiteral("later")));
    store->openBox<Session>(QStringLiteral("sessions"))->remove(QStringLiteral("later"));
  }
}

TEST_F(StoreTest, AReplacementTellsListenersWhatWentAndWhatCame) {
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  box->putAll({{QStringLiteral("a"), sampleSession("a")}, {QStringLiteral("b"), sampleSession("b")}});
  std::vector<std::pair<QString, bool>> heard;
  auto subscription =
      box->listen([&](const BoxEvent& e) { heard.emplace_back(e.key.toString(), e.deleted); });
  box->replaceAll({{QStringLiteral("b"), sampleSession("b", 5)}, {QStringLiteral("c"), sampleSession("c")}});
  EXPECT_EQ(heard, (std::vector<std::pair<QString, bool>>{{"a", true}, {"b", false}, {"c", false}}));
  EXPECT_EQ(box->get(QStringLiteral("b"))->durationSeconds, 5);
  box->replaceAll({});
  EXPECT_TRUE(box->isEmpty());
  reopenStore();
  EXPECT_TRUE(store->openBox<Session>(QStringLiteral("sessions"))->isEmpty());
}
