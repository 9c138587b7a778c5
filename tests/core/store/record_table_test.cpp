// Every registered record type through its field table: write and read, missing and unknown fields,
// the field schema a box checks at opening, and the backend form.
#include "record_samples.h"

#include "core/store/codec.h"

#include <gtest/gtest.h>

using namespace pm;
using namespace pm::store;
using Json = nlohmann::json;

namespace {

const TypeRegistry& allTypes() {
  static const TypeRegistry registry = test::samples::registry();
  return registry;
}

FieldTable written(const auto& record) {
  FieldTable fields;
  TypeAdapter<std::remove_cvref_t<decltype(record)>>::write(record, fields);
  return fields;
}

FieldTable without(const FieldTable& fields, quint8 number) {
  FieldTable out;
  for (const auto& [n, v] : fields.entries())
    if (n != number) out.add(n, v);
  return out;
}

// What the read gives, or the message it refuses with.
template <typename T>
std::pair<std::optional<T>, QString> readOf(const FieldTable& fields) {
  try {
    return {TypeAdapter<T>::read(fields), QString()};
  } catch (const BoxDecodeError& e) {
    return {std::nullopt, e.message()};
  }
}

// What the box's check at opening says of these fields: empty when it lets them through.
template <typename T>
std::optional<QString> schemaRefusal(const FieldTable& fields) {
  codec::Writer writer(allTypes());
  writer.record(TypeAdapter<T>::typeId, fields);
  codec::Reader reader(writer.buffer().constData(), std::size_t(writer.buffer().size()), allTypes());
  reader.u8();
  codec::RecordChecker checker;
  try {
    checker.check(reader, TypeAdapter<T>::schema);
    EXPECT_TRUE(reader.atEnd());
    return std::nullopt;
  } catch (const BoxDecodeError& e) {
    return e.message();
  }
}

// Values of every kind a field may hold.
std::vector<std::pair<const char*, Value>> variants() {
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
      {"texts", Value::textList({QStringLiteral("a")})},
      {"list of texts", Value::list({Value::text(QStringLiteral("a"))})},
      {"mixed list", Value::list({Value::integer(1), Value()})},
      {"map of texts to ints", Value::map({{Value::text(QStringLiteral("k")), Value::integer(1)}})},
      {"map of ints", Value::map({{Value::integer(1), Value::integer(2)}})},
      {"date-time", Value::dateTime(QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC))},
      {"record", Value::record(TypeAdapter<Topic>::typeId, swatch)},
      {"match type", Value::enumeration(TypeAdapter<RuleMatchType>::typeId, 2)},
      {"rule type", Value::enumeration(TypeAdapter<RuleType>::typeId, 3)},
  };
}

template <typename T>
void forEachColumn(auto f) {
  std::apply([&](const auto&... c) { (f(c), ...); }, TypeAdapter<T>::columns);
}

template <typename T>
void checkRecordType(T (*sample)(bool)) {
  const T full = sample(true);
  const T sparse = sample(false);

  // Full and sparse samples read back as written (a field written as a value derived from others reads
  // back as that value); the schema lets what write produces through.
  for (const T& sample : {full, sparse}) {
    T record = sample;
    forEachColumn<T>([&](const auto& column) {
      if (column.writtenAs) record.*(column.member) = column.writtenAs(sample);
    });
    const FieldTable fields = written(sample);
    EXPECT_EQ(fromValue<T>(toValue(sample)), record);
    EXPECT_EQ(schemaRefusal<T>(fields), std::nullopt);
    // A field number the table does not know is ignored, wherever it stands.
    FieldTable extra;
    extra.add(200, Value::text(QStringLiteral("later")));
    for (const auto& [n, v] : fields.entries()) extra.add(n, v);
    extra.add(201, Value::intList({1}));
    EXPECT_EQ(TypeAdapter<T>::read(extra), record);
    EXPECT_EQ(schemaRefusal<T>(extra), std::nullopt);
  }
  // Nothing written: the first required field is missing.
  EXPECT_THROW(TypeAdapter<T>::read(FieldTable()), BoxDecodeError);

  const FieldTable fields = written(full);
  forEachColumn<T>([&](const auto& column) {
    SCOPED_TRACE(QStringLiteral("field %1").arg(column.number).toStdString());
    // A missing field: a required one refuses the record, any other reads as the member's default.
    const auto [missing, refusal] = readOf<T>(without(fields, column.number));
    if (column.presence == Presence::Optional) {
      T expected = full;
      expected.*(column.member) = T{}.*(column.member);
      ASSERT_TRUE(missing.has_value()) << refusal.toStdString();
      EXPECT_EQ(*missing, expected);
    } else {
      EXPECT_EQ(refusal, QStringLiteral("required field %1 is missing").arg(column.number));
    }
    // Whatever stands in the field, the box's check agrees with the read, message for message.
    for (const auto& [name, variant] : variants()) {
      SCOPED_TRACE(name);
      for (bool inPlace : {true, false}) {
        FieldTable changed;
        for (const auto& [n, v] : fields.entries()) {
          if (n != column.number) changed.add(n, v);
          else if (inPlace) changed.add(n, variant);
        }
        if (!inPlace) changed.add(column.number, variant);
        const auto [read, readRefusal] = readOf<T>(changed);
        const auto checkRefusal = schemaRefusal<T>(changed);
        EXPECT_EQ(checkRefusal.has_value(), !read.has_value()) << readRefusal.toStdString();
        if (checkRefusal) {
          EXPECT_EQ(*checkRefusal, readRefusal);
        }
      }
    }
  });
}

template <typename T>
void checkBackendForm(T (*sample)(bool)) {
  for (bool full : {true, false}) {
    const T record = sample(full);
    const Json json = recordJson<Json>(record);
    // Keyed fields come back; the others keep the base record's values.
    T expected{};
    int keys = 0;
    forEachColumn<T>([&](const auto& column) {
      using Codec = typename std::remove_cvref_t<decltype(column)>::Codec;
      if constexpr (requires { Codec::template toJson<Json>(column.value(record)); }) {
        if (column.key) {
          ++keys;
          expected.*(column.member) = column.value(record);
          EXPECT_TRUE(json.contains(column.key)) << column.key;
        }
      }
    });
    EXPECT_EQ(int(json.size()), keys);
    EXPECT_EQ(recordFromJson<T>(json), expected);
    // Keys the table does not know are ignored.
    Json more = json;
    more["collectionName"] = "x";
    more["created"] = "2026-01-01 00:00:00.000Z";
    EXPECT_EQ(recordFromJson<T>(more), expected);
  }
}

}  // namespace

#define PM_EACH_RECORD_TYPE(F)                                                                              \
  F(Session, session)                                                                                       \
  F(SleepRecord, sleepRecord) F(CategorySettings, categorySettings) F(Topic, topic)                         \
      F(PlannedHours, plannedHours) F(ExamBlock, examBlock) F(AppUsageRecord, appUsageRecord)               \
          F(AppCategory, appCategory) F(AppSubcategory, appSubcategory) F(AppCategoryRule, appCategoryRule) \
              F(DetectedApp, detectedApp) F(PassiveRule, passiveRule) F(RuleViolation, ruleViolation)       \
                  F(SportSession, sportSession) F(SavedLocation, savedLocation)

#define PM_TABLE_TEST(T, sample)                 \
  TEST(RecordTable, T##Table) {                  \
    checkRecordType<T>(&test::samples::sample);  \
    checkBackendForm<T>(&test::samples::sample); \
  }
PM_EACH_RECORD_TYPE(PM_TABLE_TEST)

// The enumerations: each value stored as its position, a position outside the list reads as the default.
TEST(RecordTable, EnumerationsRoundTripAndFallBack) {
  const auto check = []<typename E>(E fallback, std::initializer_list<E> values) {
    for (E v : values) {
      const Value stored = toValue(v);
      ASSERT_TRUE(stored.asEnum());
      EXPECT_EQ(stored.asEnum()->typeId, TypeAdapter<E>::typeId);
      EXPECT_EQ(TypeAdapter<E>::fromIndex(stored.asEnum()->index), v);
    }
    EXPECT_EQ(TypeAdapter<E>::fromIndex(quint8(values.size())), fallback);
    EXPECT_EQ(TypeAdapter<E>::fromIndex(255), fallback);
  };
  check(RuleType::sleepDuration, {RuleType::sleepBedtime, RuleType::sleepDuration, RuleType::appSessionLimit,
                                  RuleType::appDailyLimit, RuleType::appBlockAfterTime});
  check(RuleMatchType::exact,
        {RuleMatchType::exact, RuleMatchType::prefix, RuleMatchType::contains, RuleMatchType::regex});
}

// A few backend forms pinned: instants as UTC text, an empty text for a missing optional text, null
// for a missing number, match types by name.
TEST(RecordTable, BackendFormsOfSpecialKinds) {
  const Json session = recordJson<Json>(test::samples::session(false));
  EXPECT_EQ(session["topic_id"], "");
  EXPECT_TRUE(session["lat"].is_null());
  EXPECT_FALSE(session.contains("started_at"));  // derived by the session repository
  EXPECT_FALSE(session.contains("syncedToServer"));

  Json night = recordJson<Json>(test::samples::sleepRecord(true));
  EXPECT_EQ(night["wake_time"], "2026-03-29T06:30:00.000Z");
  // Read back in local time, from either separator the backend uses; a text that is no instant keeps the base's.
  night["wake_time"] = "2026-03-29 06:30:00.000Z";
  night["bedtime"] = "yesterday";
  const SleepRecord base = test::samples::sleepRecord(false);
  const SleepRecord back = recordFromJson<SleepRecord>(night, base);
  EXPECT_EQ(back.wakeTime, test::samples::utcAt(1774765800000));
  EXPECT_EQ(back.wakeTime.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(back.bedtime, base.bedtime);

  AppCategoryRule legacy = test::samples::appCategoryRule(false);
  legacy.isPrefix = true;
  const Json rule = recordJson<Json>(legacy);
  EXPECT_EQ(rule["match_type"], "prefix");
  EXPECT_FALSE(rule.contains("is_prefix"));
  Json odd = rule;
  odd["match_type"] = "Prefix";
  EXPECT_EQ(recordFromJson<AppCategoryRule>(odd).matchType(), RuleMatchType::exact);

  // No backend collection, no backend form.
  EXPECT_TRUE(recordJson<Json>(test::samples::detectedApp(true)).empty());
  EXPECT_TRUE(recordJson<Json>(test::samples::passiveRule(true)).empty());
}

// A passive rule as another build may have stored it: a kind byte this build does not know, and only
// the four fields that must be present.
TEST(RecordTable, PassiveRuleWithAnUnknownKindAndOnlyItsRequiredFields) {
  FieldTable fields;
  fields.add(0, Value::text(QStringLiteral("pr9")));
  fields.add(1, Value::text(QStringLiteral("Late apps")));
  fields.add(2, Value::enumeration(TypeAdapter<RuleType>::typeId, 7));
  fields.add(3, Value::boolean(true));
  const PassiveRule rule = TypeAdapter<PassiveRule>::read(fields);
  PassiveRule expected;
  expected.id = QStringLiteral("pr9");
  expected.name = QStringLiteral("Late apps");
  expected.type = RuleType::sleepDuration;
  expected.enabled = true;
  EXPECT_EQ(rule, expected);  // fields 4 to 12 empty
}
