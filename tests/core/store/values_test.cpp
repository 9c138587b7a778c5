#include "store_fixture.h"

#include "core/store/store_errors.h"

#include <cmath>
#include <functional>
#include <map>

using namespace pm;
using namespace pm::store;
using namespace pm::test;

namespace {
// Every kind of typed value, nested ones included.
std::vector<std::pair<QString, Value>> everyKind() {
  FieldTable swatch;
  swatch.add(0, Value::text(QStringLiteral("sky")));
  swatch.add(1, Value::enumeration(16, 2));
  swatch.add(2, Value::textList({QStringLiteral("a")}));
  return {
      {"none", Value()},
      {"int", Value::integer(-42)},
      {"real", Value::real(3.25)},
      {"nan", Value::real(std::nan(""))},
      {"bool", Value::boolean(true)},
      {"text", Value::text(QStringLiteral("h\u00e9llo \u2603"))},
      {"bytes", Value::bytes(QByteArray("\x00\x01\xff", 3))},
      {"ints", Value::intList({1, -2, 3})},
      {"reals", Value::realList({0.5, -1.5})},
      {"bools", Value::boolList({true, false, true})},
      {"texts", Value::textList({QStringLiteral("x"), QString()})},
      {"list", Value::list({Value::integer(1), Value(), Value::text(QStringLiteral("y"))})},
      {"map", Value::map({{Value::text(QStringLiteral("k")), Value::intList({7})}, {Value::integer(2), Value()}})},
      {"local", Value::dateTime(QDateTime(QDate(2026, 10, 25), QTime(2, 30), Qt::LocalTime))},
      {"utc", Value::dateTime(QDateTime(QDate(2026, 10, 25), QTime(2, 30), Qt::UTC))},
      {"record", Value::record(14, swatch)},
      {"enum", Value::enumeration(16, 1)},
      {"nested", Value::list({Value::record(14, swatch), Value::map({{Value(), Value::enumeration(16, 0)}})})},
  };
}
}  // namespace

TEST_F(StoreTest, EveryKindOfValueReadsBackAfterReopening) {
  auto box = store->openUntypedBox(QStringLiteral("values"));
  for (const auto& [key, value] : everyKind()) box->put(key, value);
  reopenStore();
  box = store->openUntypedBox(QStringLiteral("values"));
  for (const auto& [key, value] : everyKind()) {
    SCOPED_TRACE(key.toStdString());
    ASSERT_TRUE(box->containsKey(key));
    EXPECT_TRUE(*box->get(key) == value);
  }
  // A date-time keeps its UTC flag.
  EXPECT_EQ(box->get("utc")->asDateTime()->timeSpec(), Qt::UTC);
  EXPECT_EQ(box->get("local")->asDateTime()->timeSpec(), Qt::LocalTime);
}

TEST_F(StoreTest, IntegersTravelAsDoublesAndReadBackTruncated) {
  auto box = store->openUntypedBox(QStringLiteral("ints"));
  const qint64 big = (qint64(1) << 53) + 1;
  box->put("big", Value::integer(big));
  box->put("neg", Value::integer(-big));
  reopenStore();
  box = store->openUntypedBox(QStringLiteral("ints"));
  EXPECT_EQ(box->get("big")->asInt(), qint64(1) << 53);
  EXPECT_EQ(box->get("neg")->asInt(), -(qint64(1) << 53));

  // A real number stored under tag 1 is cut toward zero; absurd magnitudes saturate instead of overflowing.
  EXPECT_EQ(codec::truncateToInt(-2.9), -2);
  EXPECT_EQ(codec::truncateToInt(1e300), std::numeric_limits<qint64>::max());
  EXPECT_EQ(codec::truncateToInt(std::nan("")), 0);
}

TEST_F(StoreTest, OlderDateTimeFormReadsAsLocalTimeAndIsWrittenBackInThatForm) {
  const qint64 ms = 1'774'000'000'123;
  writeBytes("old.box", frame("when", [&](codec::Writer& w) {
               w.u8(16);
               w.f64(double(ms));
             }));
  auto box = store->openUntypedBox(QStringLiteral("old"));
  const Value v = *box->get("when");
  EXPECT_EQ(v.asDateTime()->toMSecsSinceEpoch(), ms);
  EXPECT_EQ(v.asDateTime()->timeSpec(), Qt::LocalTime);
  const qsizetype before = bytes("old.box").size();
  box->put("again", v);
  const QByteArray after = bytes("old.box");
  // length (4) + key (1 + 1 + 5), then the tag
  EXPECT_EQ(quint8(after.at(before + 4 + 7)), 16);
  EXPECT_EQ(after.size() - before, 4 + 7 + 1 + 8 + 4);
}

TEST_F(StoreTest, DateTimeIsWrittenWithTag18AndItsUtcFlag) {
  auto box = store->openUntypedBox(QStringLiteral("dt"));
  box->put("u", Value::dateTime(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC)));
  const QByteArray b = bytes("dt.box");
  // length, key (1 + 1 + 1), tag, 8 bytes, flag, checksum
  ASSERT_EQ(b.size(), 4 + 3 + 1 + 8 + 1 + 4);
  EXPECT_EQ(quint8(b.at(7)), 18);
  EXPECT_EQ(quint8(b.at(16)), 1);
}

TEST_F(StoreTest, ListsAreReadInEitherForm) {
  auto box = store->openUntypedBox(QStringLiteral("lists"));
  box->put("generic", Value::list({Value::text(QStringLiteral("a")), Value::text(QStringLiteral("b"))}));
  box->put("ints", Value::list({Value::integer(1), Value::integer(2)}));
  EXPECT_EQ(box->get("generic")->asTextList(), QStringList({"a", "b"}));
  EXPECT_EQ(box->get("ints")->asIntList(), (std::vector<qint64>{1, 2}));
  EXPECT_EQ(box->get("ints")->asRealList(), (std::vector<double>{1, 2}));
  EXPECT_EQ(Value::textList({"x"}).asList()->at(0).asText(), QStringLiteral("x"));
  EXPECT_FALSE(Value::list({Value::integer(1), Value()}).asIntList());
}

TEST_F(StoreTest, RecordsRoundTripWithEveryField) {
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  Session s = sampleSession(QStringLiteral("abc123"));
  s.completedAt = QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC);
  Session bare = sampleSession(QStringLiteral("bare"));
  bare.topicId.reset();
  bare.lat.reset();
  bare.lon.reset();
  box->putAll({{s.id, s}, {bare.id, bare}});
  reopenStore();
  box = store->openBox<Session>(QStringLiteral("sessions"));
  EXPECT_EQ(*box->get(s.id), s);
  EXPECT_EQ(*box->get(bare.id), bare);
  EXPECT_EQ(box->get(s.id)->completedAt.timeSpec(), Qt::UTC);

  auto swatches = store->openBox<Swatch>(QStringLiteral("swatches"));
  swatches->put("s", Swatch{QStringLiteral("sea"), Colour::blue, {QStringLiteral("cool")}});
  reopenStore();
  EXPECT_EQ(store->openBox<Swatch>(QStringLiteral("swatches"))->get("s")->colour, Colour::blue);
}

TEST_F(StoreTest, OlderRecordsGetDefaultsAndUnknownFieldsAreSkipped) {
  // A session from before fields 8 to 13, and one from a newer build with a field 40.
  auto oldFields = [](bool withExtra) {
    FieldTable f;
    f.add(0, Value::text(QStringLiteral("old")));
    f.add(1, Value::integer(600));
    f.add(2, Value::dateTime(QDateTime(QDate(2025, 1, 2), QTime(9, 0))));
    f.add(3, Value::boolean(true));
    f.add(4, Value::text(QStringLiteral("timer")));
    f.add(5, Value::boolean(true));
    f.add(6, Value());
    f.add(7, Value());
    if (withExtra) f.add(40, Value::map({{Value::integer(1), Value::text(QStringLiteral("future"))}}));
    return f;
  };
  writeBytes("sessions.box", frame("old", [&](codec::Writer& w) { w.record(0, oldFields(false)); }) +
                                 frame("new", [&](codec::Writer& w) { w.record(0, oldFields(true)); }));
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  const Session s = *box->get("old");
  EXPECT_EQ(s.durationSeconds, 600);
  EXPECT_EQ(s.mode, QStringLiteral("timer"));
  EXPECT_EQ(s.source, QStringLiteral("hard"));
  EXPECT_EQ(s.category, QStringLiteral("study"));
  EXPECT_EQ(s.sportType, QString());
  EXPECT_FALSE(s.lat.has_value());
  EXPECT_FALSE(s.lon.has_value());
  EXPECT_EQ(s.locationId, QString());
  EXPECT_FALSE(s.topicId.has_value());
  EXPECT_TRUE(box->containsKey("new"));
}

// Records in the writer's layout are built straight from the file's bytes; each case must read as
// the same bytes read through their fields.
TEST_F(StoreTest, RecordsInTheWritersLayoutReadAsThroughTheirFields) {
  using Fill = std::function<void(codec::Writer&)>;
  const auto plain = [](quint8 tag, auto payload) {
    return [=](codec::Writer& w) {
      w.u8(tag);
      payload(w);
    };
  };
  const auto text = [](const char* s) {
    return [=](codec::Writer& w) {
      const QByteArray b(s);
      w.u32(static_cast<quint32>(b.size()));
      for (char c : b) w.u8(static_cast<quint8>(c));
    };
  };
  const auto real = [](double d) { return [=](codec::Writer& w) { w.f64(d); }; };
  const auto none = [](codec::Writer& w) { w.u8(0); };
  const auto at = [](double ms, bool utc) {
    return [=](codec::Writer& w) {
      w.u8(18);
      w.f64(ms);
      w.u8(utc ? 1 : 0);
    };
  };
  // Fields 0 to 13 of a session; a case replaces some of them.
  const auto session = [&](std::map<int, Fill> changes) {
    std::map<int, Fill> fields{
        {0, plain(4, text("id"))},     {1, plain(1, real(1500))},
        {2, at(1.7e12, false)},        {3, plain(3, [](codec::Writer& w) { w.u8(1); })},
        {4, plain(4, text("chrono"))}, {5, plain(3, [](codec::Writer& w) { w.u8(0); })},
        {6, plain(4, text("t1"))},     {7, none},
        {8, plain(4, text("soft"))},   {9, plain(4, text("sport"))},
        {10, plain(4, text("run"))},   {11, plain(2, real(50.5))},
        {12, plain(2, real(4.25))},    {13, plain(4, text("loc\u00e9"))}};
    for (auto& [n, f] : changes) fields[n] = f;
    return [fields](codec::Writer& w) {
      w.u8(32);  // a session
      w.u8(static_cast<quint8>(fields.size()));
      for (const auto& [n, f] : fields) {
        w.u8(static_cast<quint8>(n));
        f(w);
      }
    };
  };
  const std::vector<std::pair<const char*, Fill>> cases{
      {"usual", session({})},
      {"truncated and huge integers", session({{1, plain(1, real(-12.9))}, {11, plain(1, real(1e300))}})},
      {"integers in real fields", session({{11, plain(1, real(7.9))}, {12, plain(1, real(-3))}})},
      {"none where allowed",
       session({{6, none}, {8, none}, {9, none}, {10, none}, {11, none}, {12, none}, {13, none}})},
      {"utc instant", session({{2, at(1.7e12 + 0.75, true)}})},
      {"empty and non-ASCII texts",
       session({{0, plain(4, text(""))}, {4, plain(4, text("\xc3\xa9t\xc3\xa9"))}})},
  };
  QByteArray bytes;
  for (const auto& [name, fill] : cases) bytes += frame(QString::fromLatin1(name), fill);
  writeBytes("sessions.box", bytes);
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  const std::vector<Session> all = box->values();
  ASSERT_EQ(all.size(), cases.size());
  for (const auto& [name, fill] : cases) {
    SCOPED_TRACE(name);
    codec::Writer w(registry());
    fill(w);
    codec::Reader reader(w.buffer().constData(), static_cast<std::size_t>(w.buffer().size()), registry());
    reader.u8();
    FieldTable fields;
    reader.fields(fields);
    const Session expected = TypeAdapter<Session>::read(fields);
    const Session read = *box->get(QString::fromLatin1(name));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.completedAt.timeSpec(), expected.completedAt.timeSpec());
    EXPECT_EQ(read.completedAt.toMSecsSinceEpoch(), expected.completedAt.toMSecsSinceEpoch());
    EXPECT_EQ(read.lat.has_value(), expected.lat.has_value());
  }
}

// A record's texts share one allocation, and a text equal to the one before shares its string: a
// text changed in one record read leaves every other text, in that record and the rest, as it was.
TEST_F(StoreTest, TextsReadTogetherStayApartWhenOneIsChanged) {
  const QString longText(80, QLatin1Char('x'));
  std::vector<Session> written;
  for (const auto& [id, topic, location] : std::vector<std::tuple<QString, QString, QString>>{
           {"a1", "maths", "home"},
           {"a2", "maths", "home"},  // the same texts as the record before
           {"a3", QString::fromUtf8("g\u00e9o \u2603"), QString()},
           {"a4", longText, longText},
           {"a5", "maths", "library"}}) {
    Session s = sampleSession(id);
    s.topicId = topic;
    s.locationId = location;
    written.push_back(s);
  }
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  for (const Session& s : written) box->put(s.id, s);
  reopenStore();
  box = store->openBox<Session>(QStringLiteral("sessions"));
  std::vector<Session> read = box->values();
  ASSERT_EQ(read, written);

  read[0].id[0] = QLatin1Char('z');
  read[0].topicId->append(QStringLiteral("s"));
  read[1].locationId.data()[0] = QLatin1Char('H');
  read[3].topicId->resize(3);
  read[4].mode.clear();
  EXPECT_EQ(read[0].id, QStringLiteral("z1"));
  EXPECT_EQ(read[0].topicId, QStringLiteral("mathss"));
  EXPECT_EQ(read[0].locationId, QStringLiteral("home"));
  EXPECT_EQ(read[1].topicId, QStringLiteral("maths"));
  EXPECT_EQ(read[1].locationId, QStringLiteral("Home"));
  EXPECT_EQ(read[3].topicId, QStringLiteral("xxx"));
  EXPECT_EQ(read[3].locationId, longText);
  EXPECT_EQ(read[4].topicId, QStringLiteral("maths"));
  for (int i : {2, 4}) EXPECT_EQ(read[i].id, written[i].id);
  // What the box keeps is untouched, read whole or one by one.
  EXPECT_EQ(box->values(), written);
  for (const Session& s : written) EXPECT_EQ(*box->get(s.id), s);

  // A field that changed in every record for a while, then repeats (comparing stops, then resumes).
  std::vector<std::pair<BoxKey, Session>> many;
  for (int i = 0; i < 600; ++i) {
    Session s = sampleSession(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')));
    s.topicId = i < 300 ? QStringLiteral("t%1").arg(i) : QStringLiteral("same");
    many.emplace_back(s.id, s);
  }
  store->openBox<Session>(QStringLiteral("many"))->putAll(many);
  reopenStore();
  const std::vector<Session> readMany = store->openBox<Session>(QStringLiteral("many"))->values();
  ASSERT_EQ(readMany.size(), many.size());
  for (std::size_t i = 0; i < many.size(); ++i) EXPECT_EQ(readMany[i], many[i].second);
}

// A full read builds the records side by side; one read alone before it, and records replaced,
// removed and put after it, each keep their own value, read whole, one by one or in place.
TEST_F(StoreTest, RecordsBuiltTogetherAreReplacedAndRemovedOneByOne) {
  std::map<QString, Session> expected;
  std::vector<std::pair<BoxKey, Session>> entries;
  for (int i = 0; i < 200; ++i) {
    Session s = sampleSession(QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), 60 + i);
    s.topicId = QStringLiteral("topic%1").arg(i % 7);
    expected[s.id] = s;
    entries.emplace_back(s.id, s);
  }
  store->openBox<Session>(QStringLiteral("sessions"))->putAll(entries);
  reopenStore();
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  const auto valuesNow = [&] {
    std::vector<Session> out;
    for (const auto& [id, s] : expected) out.push_back(s);
    return out;
  };
  EXPECT_EQ(*box->get(QStringLiteral("s100")), expected[QStringLiteral("s100")]);  // built alone
  ASSERT_EQ(box->values(), valuesNow());

  Session changed = expected[QStringLiteral("s010")];
  changed.topicId = QStringLiteral("other");
  box->put(changed.id, changed);
  expected[changed.id] = changed;
  box->remove(QStringLiteral("s020"));
  box->remove(QStringLiteral("s100"));
  expected.erase(QStringLiteral("s020"));
  expected.erase(QStringLiteral("s100"));
  const Session added = sampleSession(QStringLiteral("s500"));
  box->put(added.id, added);
  expected[added.id] = added;
  EXPECT_EQ(box->values(), valuesNow());
  std::vector<Session> inPlace;
  box->forEach([&](const BoxKey&, const Session& s) { inPlace.push_back(s); });
  EXPECT_EQ(inPlace, valuesNow());

  // The same once more, with the first full read made in place.
  reopenStore();
  box = store->openBox<Session>(QStringLiteral("sessions"));
  inPlace.clear();
  box->forEach([&](const BoxKey&, const Session& s) { inPlace.push_back(s); });
  EXPECT_EQ(inPlace, valuesNow());
  box->remove(QStringLiteral("s000"));
  expected.erase(QStringLiteral("s000"));
  EXPECT_EQ(box->values(), valuesNow());
  box->clear();
  EXPECT_TRUE(box->values().empty());
}

TEST_F(StoreTest, EnumerationOutsideItsListReadsAsTheDefault) {
  writeBytes("swatches.box", frame("s", [&](codec::Writer& w) {
               w.u8(14 + 32);
               w.u8(2);
               w.u8(0);
               w.value(Value::text(QStringLiteral("odd")));
               w.u8(1);
               w.u8(16 + 32);
               w.u8(9);  // no such colour
             }));
  auto box = store->openBox<Swatch>(QStringLiteral("swatches"));
  EXPECT_EQ(box->get("s")->colour, Colour::green);
  EXPECT_TRUE(box->get("s")->tags.isEmpty());
}

TEST_F(StoreTest, UndecodableContentFailsTheOpeningNamingTheBox) {
  struct Case {
    const char* what;
    QByteArray data;
    const char* fragment;
  };
  FieldTable noDuration;
  noDuration.add(0, Value::text(QStringLiteral("x")));
  const std::vector<Case> cases = {
      {"unknown tag", frame("k", [](codec::Writer& w) { w.u8(77); }), "unknown type tag 77"},
      {"unused tag 12", frame("k", [](codec::Writer& w) { w.u8(12); }), "unknown type tag 12"},
      {"required field missing", frame("k", [&](codec::Writer& w) { w.record(0, noDuration); }), "required field 1"},
      {"other record type", frame("k", [](codec::Writer& w) { w.value(Value::text("t")); }), "tag 4"},
      {"value overruns frame", frame("k", [](codec::Writer& w) { w.u8(32); w.u8(1); w.u8(0); w.u8(4); w.u32(1000); }),
       "past the end"},
      {"bytes after the value", frame("k", [&](codec::Writer& w) { w.value(toValue(sampleSession("k"))); w.u8(0); }),
       "bytes left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("sessions.box", c.data);
    try {
      store->openBox<Session>(QStringLiteral("Sessions"));
      ADD_FAILURE() << "opened";
    } catch (const BoxDecodeError& e) {
      EXPECT_TRUE(e.message().contains(QStringLiteral("box \"sessions\""))) << e.what();
      EXPECT_TRUE(e.message().contains(QLatin1String(c.fragment))) << e.what();
    }
    EXPECT_FALSE(store->isBoxOpen(QStringLiteral("sessions")));
    EXPECT_FALSE(exists("sessions.lock"));
    EXPECT_EQ(bytes("sessions.box"), c.data);  // left as it was
  }
}

TEST_F(StoreTest, WritesThatCouldNotBeReadBackAreRefused) {
  auto box = store->openBox<Session>(QStringLiteral("sessions"));
  Session bad = sampleSession(QStringLiteral("bad"));
  bad.completedAt = QDateTime();
  EXPECT_THROW(box->put(bad.id, bad), Error);
  EXPECT_THROW(box->put(QString(256, QLatin1Char('k')), sampleSession("x")), Error);
  EXPECT_THROW(box->put(QStringLiteral("cl\u00e9"), sampleSession("x")), Error);
  auto values = store->openUntypedBox(QStringLiteral("values"));
  EXPECT_THROW(values->put("r", Value::record(99, FieldTable())), Error);
  EXPECT_EQ(box->length(), 0);
  EXPECT_EQ(bytes("sessions.box").size(), 0);
}
