#include "core/utils/json_read.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pm;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {
json parse(const char* text) { return json::parse(text); }
}  // namespace

// The exact reads take only their own JSON type: 3 is an integer and 3.0 is not.
TEST(JsonRead, ExactReadsTakeOnlyTheirType) {
  const json record = parse(R"({"t":"a","i":3,"r":3.0,"neg":-4,"b":true,"l":[1],"o":{},"n":null,
                                 "big":18446744073709551615,"max":9223372036854775807})");
  EXPECT_EQ(json_read::text(record, "t"), QStringLiteral("a"));
  EXPECT_EQ(json_read::text(record, "i"), std::nullopt);
  EXPECT_EQ(json_read::integer(record, "i"), 3);
  EXPECT_EQ(json_read::integer(record, "neg"), -4);
  EXPECT_EQ(json_read::integer(record, "r"), std::nullopt);
  EXPECT_EQ(json_read::integer(record, "big"), std::nullopt);
  EXPECT_EQ(json_read::integer(record, "max"), std::numeric_limits<qint64>::max());
  EXPECT_EQ(json_read::number(record, "i"), 3.0);
  EXPECT_EQ(json_read::number(record, "r"), 3.0);
  EXPECT_EQ(json_read::number(record, "b"), std::nullopt);
  EXPECT_EQ(json_read::boolean(record, "b"), true);
  EXPECT_EQ(json_read::boolean(record, "i"), std::nullopt);
  EXPECT_NE(json_read::list(record, "l"), nullptr);
  EXPECT_EQ(json_read::list(record, "o"), nullptr);
  EXPECT_NE(json_read::object(record, "o"), nullptr);
  EXPECT_EQ(json_read::object(record, "l"), nullptr);
  // Null and absent are nothing, and so is any key of what is not an object.
  EXPECT_EQ(json_read::field(record, "n"), nullptr);
  EXPECT_EQ(json_read::field(record, "missing"), nullptr);
  EXPECT_EQ(json_read::text(record, "n"), std::nullopt);
  EXPECT_EQ(json_read::field(parse("[1]"), "t"), nullptr);
  EXPECT_EQ(json_read::text(parse("\"x\""), "t"), std::nullopt);
  // The same on ordered_json.
  const ordered_json ordered = ordered_json::parse(R"({"t":"a","i":3})");
  EXPECT_EQ(json_read::text(ordered, "t"), QStringLiteral("a"));
  EXPECT_EQ(json_read::integer(ordered, "i"), 3);
}

TEST(JsonRead, WholeNumberCutsFiniteRealsWithinRange) {
  const std::vector<std::pair<const char*, std::optional<qint64>>> cases = {
      {"12", 12},
      {"-7", -7},
      {"12.9", 12},
      {"-12.9", -12},
      {"9.3e18", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", std::numeric_limits<qint64>::min()},
      {"\"12\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(json_read::wholeNumber(parse(text)), expected) << text;
}

// The loose reads convert whatever a backend record holds and never fail.
TEST(JsonRead, LooseReadsConvertEveryType) {
  struct Case {
    const char* json;
    QString text;
    qint64 integer;
    double real;
    bool truth;
  };
  const std::vector<Case> cases = {
      {"null", "", 0, 0, false},
      {"\"abc\"", "abc", 0, 0, true},
      {"\"\"", "", 0, 0, false},
      {"\"12\"", "12", 12, 12, true},
      {"\"12.5\"", "12.5", 0, 12.5, true},
      {"\"0\"", "0", 0, 0, false},
      {"\"FALSE\"", "FALSE", 0, 0, false},
      {"\"-3\"", "-3", -3, -3, true},
      {"7", "7", 7, 7, true},
      {"0", "0", 0, 0, false},
      {"-2.7", "-2.7", -2, -2.7, true},
      {"1e300", "1e+300", std::numeric_limits<qint64>::max(), 1e300, true},
      {"true", "true", 1, 1, true},
      {"false", "false", 0, 0, false},
      {"[1,2,3]", "[1,2,3]", 3, 3, true},
      {"[]", "[]", 0, 0, false},
      {"{\"a\":1}", "{\"a\":1}", 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const json v = parse(c.json);
    EXPECT_EQ(json_read::looseText(&v), c.text);
    EXPECT_EQ(json_read::looseInteger(&v), c.integer);
    EXPECT_DOUBLE_EQ(json_read::looseReal(&v), c.real);
    EXPECT_EQ(json_read::looseTruth(&v), c.truth);
  }
  const json* absent = nullptr;
  EXPECT_EQ(json_read::looseText(absent), QString());
  EXPECT_EQ(json_read::looseInteger(absent), 0);
  EXPECT_EQ(json_read::looseReal(absent), 0);
  EXPECT_FALSE(json_read::looseTruth(absent));
  const json list = parse(R"(["a",2,true])");
  EXPECT_EQ(json_read::looseTextList(&list), (QStringList{"a", "2", "true"}));
  const json notList = parse(R"("a")");
  EXPECT_EQ(json_read::looseTextList(&notList), std::nullopt);
}
