#include "store_fixture.h"

#include <map>

namespace pm::test {

// A record whose read refuses texts its field rules let through: a record the box opens with and
// cannot build later.
struct Memo {
  QString text;
  qint64 count = 0;
  bool operator==(const Memo&) const = default;
};

}  // namespace pm::test

namespace pm::store {
template <>
struct TypeAdapter<test::Memo> {
  static constexpr quint8 typeId = 200;
  static constexpr FieldRule schema[] = {{0, FieldKind::Text, Presence::Required},
                                         {1, FieldKind::Int, Presence::Optional}};
  static void write(const test::Memo& m, FieldTable& out) {
    out.add(0, Value::text(m.text));
    out.add(1, Value::integer(m.count));
  }
  static test::Memo read(const FieldTable& in) {
    test::Memo m{in.requiredText(0), in.integer(1)};
    if (m.text.startsWith(QLatin1String("refused")))
      throw BoxDecodeError(QStringLiteral("a %1 memo").arg(m.text));
    return m;
  }
};
}  // namespace pm::store

namespace pm::test {
namespace {

using store::BoxDecodeError;
using store::BoxKey;

// Enough records for a first full read to build them on several threads.
constexpr int manyRecords = 10'000;

class ParallelReadTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store->registerAdapter<Memo>();
  }
  void reopen() {
    reopenStore();
    store->registerAdapter<Memo>();
  }
  static QString key(int i) { return QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0')); }
};

// Records built on several threads are those built one by one, in key order, whichever way the
// first full read comes (values or forEach) and whatever was built alone before it.
TEST_F(ParallelReadTest, AFullReadOfManyRecordsGivesTheRecordsReadOneByOne) {
  std::map<QString, Session> expected;
  std::vector<std::pair<BoxKey, Session>> entries;
  const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), Qt::LocalTime);
  for (int i = 0; i < manyRecords; ++i) {
    Session s = sampleSession(key(manyRecords - 1 - i), 60 + i);  // put in reverse key order
    s.completedAt = start.addSecs(qint64(i) * 5'400);             // across changes of offset
    s.topicId = i % 3 == 0 ? std::nullopt : std::optional(QStringLiteral("topic%1").arg(i % 11));
    s.mode = i % 5 == 0 ? QStringLiteral("exam") : QStringLiteral("chrono");
    if (i % 97 == 0) s.locationId = QStringLiteral("lieu-été %1").arg(i);  // not ASCII
    expected[s.id] = s;
    entries.emplace_back(s.id, s);
  }
  store->openBox<Session>(QStringLiteral("sessions"))->putAll(entries);
  {  // frames replaced and removed, so that the file holds more than the box
    auto box = store->openBox<Session>(QStringLiteral("sessions"));
    Session changed = expected[key(7'000)];
    changed.durationSeconds = 1;
    box->put(changed.id, changed);
    expected[changed.id] = changed;
    box->remove(key(9'000));
    expected.erase(key(9'000));
  }
  std::vector<Session> inKeyOrder;
  for (const auto& [id, s] : expected) inKeyOrder.push_back(s);

  for (const bool viaForEach : {false, true}) {
    SCOPED_TRACE(viaForEach ? "forEach" : "values");
    reopen();
    auto box = store->openBox<Session>(QStringLiteral("sessions"));
    // A few built alone first, in different runs.
    EXPECT_EQ(*box->get(key(10)), expected[key(10)]);
    EXPECT_EQ(*box->get(key(6'000)), expected[key(6'000)]);
    std::vector<Session> read;
    if (viaForEach) box->forEach([&](const BoxKey&, const Session& s) { read.push_back(s); });
    else read = box->values();
    ASSERT_EQ(read.size(), inKeyOrder.size());
    EXPECT_TRUE(read == inKeyOrder);
    EXPECT_TRUE(box->values() == inKeyOrder);  // read again from what was built

    reopen();
    auto oneByOne = store->openBox<Session>(QStringLiteral("sessions"));
    std::vector<Session> single;
    for (const BoxKey& k : oneByOne->keys()) single.push_back(*oneByOne->get(k));
    EXPECT_TRUE(single == inKeyOrder);
  }
}

// A record that cannot be built fails the full read with the error its own read gives, the first in
// key order when several do; the box stays usable and reads whole once the record is replaced.
TEST_F(ParallelReadTest, ARecordThatCannotBeBuiltFailsTheFullReadAsOneReadAloneDoes) {
  std::vector<std::pair<BoxKey, Memo>> entries;
  std::map<QString, Memo> expected;
  for (int i = 0; i < manyRecords; ++i) {
    Memo m{QStringLiteral("memo %1").arg(i % 13), i};
    if (i == 6'000 || i == 9'500) m.text = QStringLiteral("refused%1").arg(i);  // in two later runs
    entries.emplace_back(key(i), m);
    expected[key(i)] = m;
  }
  store->openBox<Memo>(QStringLiteral("memos"))->putAll(entries);
  reopen();
  QString alone;
  try {
    store->openBox<Memo>(QStringLiteral("memos"))->get(key(6'000));
  } catch (const BoxDecodeError& e) {
    alone = e.message();
  }
  EXPECT_EQ(alone, QStringLiteral("Cannot read box \"memos\": a refused6000 memo"));

  for (const bool viaForEach : {false, true}) {
    SCOPED_TRACE(viaForEach ? "forEach" : "values");
    reopen();
    auto box = store->openBox<Memo>(QStringLiteral("memos"));
    const auto fullRead = [&] {
      std::vector<Memo> out;
      if (viaForEach) box->forEach([&](const BoxKey&, const Memo& m) { out.push_back(m); });
      else out = box->values();
      return out;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        fullRead();
        ADD_FAILURE() << "a full read built a refused record";
      } catch (const BoxDecodeError& e) {
        EXPECT_EQ(e.message(), alone);
      }
    }
    // What was built before the failure and what was not both read as before.
    EXPECT_EQ(*box->get(key(100)), expected[key(100)]);
    EXPECT_EQ(*box->get(key(6'001)), expected[key(6'001)]);
    EXPECT_EQ(*box->get(key(8'000)), expected[key(8'000)]);
    EXPECT_EQ(*box->get(key(9'999)), expected[key(9'999)]);
    EXPECT_THROW(box->get(key(9'500)), BoxDecodeError);

    std::map<QString, Memo> fixed = expected;
    for (const int i : {6'000, 9'500}) {
      const Memo sound{QStringLiteral("mended"), i};
      box->put(key(i), sound);
      fixed[key(i)] = sound;
    }
    std::vector<Memo> inKeyOrder;
    for (const auto& [k, m] : fixed) inKeyOrder.push_back(m);
    EXPECT_TRUE(fullRead() == inKeyOrder);
    box->remove(key(0));
    inKeyOrder.erase(inKeyOrder.begin());
    EXPECT_TRUE(box->values() == inKeyOrder);
    // Back to the refused records for the next round.
    box->put(key(0), expected[key(0)]);
    box->put(key(6'000), expected[key(6'000)]);
    box->put(key(9'500), expected[key(9'500)]);
  }
}

}  // namespace
}  // namespace pm::test
