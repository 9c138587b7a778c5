#include "store_fixture.h"

#include "core/store/store_errors.h"

#include <QRandomGenerator>

#include <zlib.h>

using namespace pm;
using namespace pm::store;
using namespace pm::test;

TEST(StoreChecksum, MatchesZlibForEveryLengthAndAlignment) {
  QRandomGenerator random(5);
  QByteArray data(70'000, Qt::Uninitialized);
  for (char& c : data) c = char(random.bounded(256));
  auto zlib = [](const char* p, std::size_t n) {
    return quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(p), uInt(n)));
  };
  for (int offset = 0; offset < 16; ++offset)
    for (std::size_t n = 0; n <= 700; ++n)
      ASSERT_EQ(codec::crc32(data.constData() + offset, n), zlib(data.constData() + offset, n)) << offset << " " << n;
  EXPECT_EQ(codec::crc32(data.constData(), std::size_t(data.size())), zlib(data.constData(), std::size_t(data.size())));
  EXPECT_EQ(codec::crc32("123456789", 9), 0xCBF43926u);
}

namespace {
// Values of every kind a field may hold, for putting in place of one field of a sound record.
std::vector<std::pair<const char*, Value>> fieldVariants() {
  FieldTable swatch;
  swatch.add(0, Value::text(QStringLiteral("s")));
  return {
      {"none", Value()},
      {"int", Value::integer(3)},
      {"real", Value::real(2.5)},
      {"bool", Value::boolean(true)},
      {"text", Value::text(QStringLiteral("t"))},
      {"bytes", Value::bytes("ab")},
      {"ints", Value::intList({1, 2})},
      {"reals", Value::realList({1.5})},
      {"bools", Value::boolList({true})},
      {"texts", Value::textList({QStringLiteral("a")})},
      {"list of texts", Value::list({Value::text(QStringLiteral("a")), Value::text(QStringLiteral("b"))})},
      {"list of ints", Value::list({Value::integer(1)})},
      {"mixed list", Value::list({Value::integer(1), Value()})},
      {"empty list", Value::list({})},
      {"map", Value::map({{Value::integer(1), Value()}})},
      {"date-time", Value::dateTime(QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC))},
      {"old date-time", Value::dateTime(DateTimeValue{5000, false, true})},
      {"record", Value::record(14, swatch)},
      {"enum", Value::enumeration(16, 1)},
  };
}
}  // namespace

// A box checks records against their adapter's field rules when it opens and builds them later:
// the rules must refuse exactly what the adapter's read refuses, with the same message.
class SchemaTest : public StoreTest {
 protected:
  template <typename T>
  void checkAgainstRead(const T& sample) {
    FieldTable sound;
    TypeAdapter<T>::write(sample, sound);
    std::vector<quint8> numbers;
    for (const auto& e : sound.entries()) numbers.push_back(e.first);
    numbers.push_back(200);  // a field the adapter does not know
    std::vector<std::pair<QString, std::optional<Value>>> cases = {{QStringLiteral("absent"), std::nullopt}};
    for (const auto& [name, v] : fieldVariants()) cases.emplace_back(QString::fromLatin1(name), v);
    for (quint8 number : numbers) {
      for (const auto& [name, variant] : cases) {
        // In the writer's place (the layout a box checks in one pass) and moved to the end.
        for (bool inPlace : {true, false}) {
          SCOPED_TRACE(QStringLiteral("field %1, %2, %3").arg(number).arg(name, inPlace ? "in place" : "at the end").toStdString());
          FieldTable fields;
          for (const auto& e : sound.entries()) {
            if (e.first != number)
              fields.add(e.first, e.second);
            else if (inPlace && variant)
              fields.add(number, *variant);
          }
          if (variant && (!inPlace || number == 200)) fields.add(number, *variant);
          expectBoxAgreesWithRead<T>(fields);
        }
      }
    }
  }

  template <typename T>
  void expectBoxAgreesWithRead(const FieldTable& fields) {
    std::optional<T> expected;
    QString refusal;
    try {
      expected = TypeAdapter<T>::read(fields);
    } catch (const BoxDecodeError& e) {
      refusal = e.message();
    }
    writeBytes("schema.box", frame("k", [&](codec::Writer& w) { w.record(TypeAdapter<T>::typeId, fields); }));
    try {
      auto box = store->template openBox<T>(QStringLiteral("schema"));
      ASSERT_TRUE(expected.has_value()) << "opened, but read refuses: " << refusal.toStdString();
      EXPECT_EQ(*box->get("k"), *expected);
    } catch (const BoxDecodeError& e) {
      ASSERT_FALSE(expected.has_value()) << "refused, but read accepts: " << e.what();
      EXPECT_EQ(e.message(), QStringLiteral("Cannot read box \"schema\": key \"k\": ") + refusal);
    }
    store->closeBox(QStringLiteral("schema"));
  }
};

TEST_F(SchemaTest, SessionRulesAgreeWithItsRead) { checkAgainstRead(sampleSession(QStringLiteral("s1"))); }

TEST_F(SchemaTest, SleepRecordRulesAgreeWithItsRead) {
  SleepRecord r;
  r.id = QStringLiteral("n1");
  r.date = QStringLiteral("2026-03-29");
  r.bedtime = QDateTime(QDate(2026, 3, 28), QTime(23, 0));
  r.wakeTime = QDateTime(QDate(2026, 3, 29), QTime(7, 30));
  r.source = QStringLiteral("manual");
  r.lat = 1.5;
  checkAgainstRead(r);
}

// Records are built on first read and kept: later reads give the same records, and writes and
// deletions over records not built yet behave as over built ones.
TEST_F(StoreTest, RecordsBuiltOnFirstReadStayConsistentWithWrites) {
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  std::vector<std::pair<BoxKey, Session>> entries;
  for (int i = 0; i < 6; ++i) {
    const QString id = QStringLiteral("s%1").arg(i);
    entries.emplace_back(id, sampleSession(id, 100 + i));
  }
  box->putAll(entries);
  reopenStore();
  box = store->openBox<Session>(QStringLiteral("sessions"));
  EXPECT_EQ(box->get("s2")->durationSeconds, 102);  // one built, the others not yet
  box->put(QStringLiteral("s3"), sampleSession(QStringLiteral("s3"), 7));
  box->remove(QStringLiteral("s4"));
  const std::vector<Session> first = box->values();
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0], sampleSession(QStringLiteral("s0"), 100));
  EXPECT_EQ(first[3], sampleSession(QStringLiteral("s3"), 7));
  EXPECT_EQ(first[4], sampleSession(QStringLiteral("s5"), 105));
  EXPECT_EQ(box->values(), first);
  reopenStore();
  EXPECT_EQ(store->openBox<Session>(QStringLiteral("sessions"))->values(), first);
}

// Damaged records in sound frames: the box's check at opening must refuse exactly what building
// the record would refuse, with the same message, and what it lets through must build.
TEST_F(StoreTest, CheckingARecordAgreesWithBuildingItOnDamagedBytes) {
  QRandomGenerator random(20261217);
  codec::Writer w(registry());
  Session base = sampleSession(QStringLiteral("s"));
  base.pbId = QStringLiteral("pb");
  w.value(toValue(base));
  const QByteArray sound = w.buffer();
  int opened = 0;
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    QByteArray payload = sound;
    const int flips = int(random.bounded(1, 4));
    for (int i = 0; i < flips; ++i) {
      const int at = int(random.bounded(payload.size()));
      // Mostly small values, so that tags, counts and field numbers stay plausible.
      payload[at] = char(random.bounded(4) == 0 ? random.bounded(256) : random.bounded(20));
    }
    if (random.bounded(4) == 0) payload.truncate(int(random.bounded(1, payload.size())));  // empty would be a deletion
    if (random.bounded(8) == 0) payload.append(char(random.bounded(20)));

    QString expected;  // empty when building succeeds
    std::optional<Session> built;
    try {
      codec::Reader r(payload.constData(), std::size_t(payload.size()), registry());
      const quint8 tag = r.u8();
      if (tag != 32) throw BoxDecodeError(QStringLiteral("tag"));
      FieldTable fields;
      r.fields(fields);
      built = TypeAdapter<Session>::read(fields);
      if (!r.atEnd()) throw BoxDecodeError(QStringLiteral("bytes left after the value"));
    } catch (const BoxDecodeError& e) {
      expected = e.message();
    }
    writeBytes("fuzz.box", frame("k", [&](codec::Writer& out) {
                 for (char c : payload) out.u8(quint8(c));
               }));
    try {
      auto box = store->openBox<Session>(QStringLiteral("fuzz"));
      ASSERT_TRUE(expected.isEmpty()) << round << ": opened, but building refuses: " << expected.toStdString() << " " << payload.toHex().toStdString();
      EXPECT_EQ(box->get("k"), built);
      ++opened;
    } catch (const BoxDecodeError& e) {
      ASSERT_FALSE(expected.isEmpty()) << round << ": refused, but building accepts: " << e.what() << " "
                                       << payload.toHex().toStdString();
      if (expected != QStringLiteral("tag")) {
        ASSERT_TRUE(e.message().endsWith(expected)) << e.what() << " / " << expected.toStdString();
      }
      ++refused;
    }
    store->closeBox(QStringLiteral("fuzz"));
  }
  EXPECT_GT(opened, 100);
  EXPECT_GT(refused, 100);
}
