#include "store_fixture.h"

#include "core/store/store_errors.h"
#include "support/test_env.h"

#include <QRandomGenerator>

using namespace pm;
using namespace pm::store;
using namespace pm::test;

namespace {
// A box of a few sessions (one replaced, one deleted) and the file offset where each frame ends.
struct Sample {
  QByteArray data;
  std::vector<qsizetype> frameEnds;
  std::vector<std::map<QString, qint64>> contentAfter;  // content after each frame: id -> duration
};
}  // namespace

class DamageTest : public StoreTest {
 protected:
  Sample writeSample() {
    Sample s;
    auto box = store->openBox<Session>(QStringLiteral("sessions"));
    std::map<QString, qint64> content;
    auto record = [&] {
      s.frameEnds.push_back(bytes("sessions.box").size());
      s.contentAfter.push_back(content);
    };
    for (int i = 0; i < 4; ++i) {
      const QString id = QStringLiteral("id%1").arg(i);
      box->put(id, sampleSession(id, 100 + i));
      content[id] = 100 + i;
      record();
    }
    box->put(QStringLiteral("id1"), sampleSession(QStringLiteral("id1"), 7));
    content["id1"] = 7;
    record();
    box->remove(QStringLiteral("id2"));
    content.erase("id2");
    record();
    store->closeBox(QStringLiteral("sessions"));
    s.data = bytes("sessions.box");
    return s;
  }

  std::map<QString, qint64> contentOf(Box<Session>& box) {
    std::map<QString, qint64> out;
    box.forEach([&](const BoxKey& k, const Session& v) { out[k.text()] = v.durationSeconds; });
    return out;
  }

  // Content expected when the file is sound up to `soundBytes`.
  static std::map<QString, qint64> expectedFor(const Sample& s, qsizetype soundBytes) {
    std::map<QString, qint64> out;
    for (std::size_t i = 0; i < s.frameEnds.size() && s.frameEnds[i] <= soundBytes; ++i) out = s.contentAfter[i];
    return out;
  }

  // Opens the damaged file, checks what survived, writes once more and checks that survives a reopening.
  void checkRecovery(const Sample& s, const QByteArray& damaged, qsizetype soundBytes) {
    writeBytes("sessions.box", damaged);
    auto box = store->openBox<Session>(QStringLiteral("sessions"));
    auto expected = expectedFor(s, soundBytes);
    ASSERT_EQ(contentOf(*box), expected);
    box->put(QStringLiteral("later"), sampleSession(QStringLiteral("later"), 1));
    expected["later"] = 1;
    reopenStore();
    box = store->openBox<Session>(QStringLiteral("sessions"));
    ASSERT_EQ(contentOf(*box), expected);
    store->deleteBoxFromDisk(QStringLiteral("sessions"));
  }
};

TEST_F(DamageTest, TruncatedAtEveryOffsetKeepsEveryEarlierFrame) {
  const Sample s = writeSample();
  LogCapture quiet;
  for (qsizetype cut = 0; cut < s.data.size(); ++cut) {
    SCOPED_TRACE(cut);
    checkRecovery(s, s.data.left(cut), cut);
    if (HasFatalFailure()) return;
  }
}

TEST_F(DamageTest, AFlippedByteLosesOnlyItsFrameAndWhatFollows) {
  const Sample s = writeSample();
  LogCapture quiet;
  for (qsizetype at = 0; at < s.data.size(); ++at) {
    SCOPED_TRACE(at);
    QByteArray damaged = s.data;
    damaged[at] = char(damaged[at] ^ 0x5A);
    // The frame holding the byte starts at the previous frame end.
    qsizetype frameStart = 0;
    for (qsizetype end : s.frameEnds)
      if (end <= at) frameStart = end;
    checkRecovery(s, damaged, frameStart);
    if (HasFatalFailure()) return;
  }
}

// Frames with sound checksums around random bytes exercise the decoder itself: it must either
// read the value or report the box as undecodable, never crash or hang.
TEST_F(DamageTest, GarbageInsideSoundFramesNeverCrashesTheDecoder) {
  QRandomGenerator random(20261216);
  LogCapture quiet;
  int decoded = 0;
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    QByteArray payload(int(random.bounded(1, 40)), Qt::Uninitialized);
    for (char& c : payload) c = char(random.bounded(256));
    // Start most payloads with a plausible tag, so the decoder gets past the first byte.
    static const quint8 tags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 18, 32, 46, 48, 43};
    payload[0] = char(tags[random.bounded(int(std::size(tags)))]);
    const bool typed = round % 2 == 0;
    writeBytes("fuzz.box", frame("k", [&](codec::Writer& w) {
                 for (char c : payload) w.u8(quint8(c));
               }));
    try {
      if (typed)
        store->openBox<Swatch>(QStringLiteral("fuzz"));
      else
        store->openUntypedBox(QStringLiteral("fuzz"));
      ++decoded;
    } catch (const BoxDecodeError& e) {
      ASSERT_TRUE(e.message().contains(QStringLiteral("\"fuzz\""))) << e.what();
      ++refused;
    }
    store->closeBox(QStringLiteral("fuzz"));
  }
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}
