#include "filter.h"

#include <gtest/gtest.h>

#include <map>

namespace pm::devserver {
namespace {

const Json kRecord = Json::parse(R"({
  "user": "u1", "n": 5, "x": 2.5, "done": true, "off": false, "empty": "", "nothing": null,
  "title": "Say \"hi\"\\now", "mode": "focus sport:run", "tags": ["a", "b"], "line": "a\nb\tc",
  "amp": "x && y || z", "pct": "50%_off", "date": "2024-03-01 10:00:00.000Z", "unicode": "café"
})");

struct Case {
  const char* filter;
  bool expected;
};

class FilterMatch : public ::testing::TestWithParam<Case> {};

TEST_P(FilterMatch, EvaluatesAgainstRecord) {
  std::string error;
  const auto f = Filter::parse(GetParam().filter, &error);
  ASSERT_TRUE(f) << GetParam().filter << ": " << error;
  EXPECT_EQ(f->matches(kRecord), GetParam().expected) << GetParam().filter;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilterMatch,
    ::testing::Values(
        // operators and literals
        Case{"user = 'u1'", true}, Case{"user != \"u1\"", false}, Case{"n = 5", true}, Case{"n > 4 && n < 6", true},
        Case{"n >= 5.0", true}, Case{"n <= -1", false}, Case{"x > 2", true}, Case{"done = true", true},
        Case{"off = false", true}, Case{"done = 1", true}, Case{"n = '5'", true},
        Case{"date >= '2024-03-01'", true}, Case{"date < \"2024-02-29 23:59:59.999Z\"", false},
        // null and empty text are the same for = and !=
        Case{"empty = null", true}, Case{"nothing = ''", true}, Case{"missing = null", true}, Case{"missing = \"\"", true},
        Case{"missing != ''", false}, Case{"user != null", true}, Case{"user = null", false},
        // precedence: && binds tighter than ||
        Case{"n = 1 && n = 2 || n = 5", true}, Case{"n = 5 || n = 1 && n = 2", true},
        Case{"(n = 5 || n = 1) && n = 2", false}, Case{"n = 1 && (n = 2 || n = 5)", false},
        Case{"((user = 'u1'))", true},
        // escapes inside quoted texts
        Case{R"(title = "Say \"hi\"\\now")", true}, Case{R"(title = 'Say "hi"\\now')", true},
        Case{R"(title = 'Say \'hi\'\\now')", false}, Case{R"(line = "a\nb\tc")", true},
        Case{R"(line = "a\u000ab\u0009c")", true},
        Case{"line = 'a\nb\tc'", true},  // raw control characters inside quotes
        Case{R"(unicode = "caf\u00e9")", true},
        // operators inside quoted values are text
        Case{"amp = 'x && y || z'", true}, Case{"amp = \"x && y\" || n = 0", false},
        // like: contains, case-insensitive, wildcards escaped unless % is given
        Case{"mode ~ 'SPORT:'", true}, Case{"mode !~ 'sport:'", false}, Case{"title ~ 'say'", true},
        Case{"pct ~ '50%'", true}, Case{"pct ~ '%_off'", true}, Case{"pct ~ '0_o'", false}, Case{R"(pct ~ '%\\_off')", true}, Case{R"(pct ~ '5\\_')", false},
        Case{"pct ~ 'x%'", false}, Case{"missing !~ 'a'", true}, Case{"unicode ~ 'CAF'", true},
        // any-of
        Case{"tags ?= 'b'", true}, Case{"tags ?= 'c'", false}, Case{"user ?= 'u1'", true},
        // whitespace and comments
        Case{"user='u1'&&n=5", true}, Case{"user = 'u1' // trailing comment\n && n = 5", true},
        Case{"  ", true}));

TEST(FilterParse, RejectsMalformedInput) {
  for (const char* bad : {"user =", "= 'a'", "user = 'a", "user 'a'", "(user = 'a'", "user = 'a')", "user = 'a' &&",
                          "user = 'a' & n = 1", "user = 'a' | n = 1", "n = 1.", "n = .5", "n = -", "user = 'a\\q'",
                          "user = 'a'\r", "user = \"\\u12\"", "rel.field = 1", "f(x) = 1", "user = 'a' user = 'b'"}) {
    std::string error;
    EXPECT_FALSE(Filter::parse(bad, &error)) << bad;
  }
}

TEST(FilterParse, EnforcesLimits) {
  std::string many = "n = 1";
  for (int i = 0; i < 200; ++i) many += " || n = 1";
  EXPECT_FALSE(Filter::parse(many));
  EXPECT_FALSE(Filter::parse(std::string(3501, ' ')));
}

TEST(FilterParse, FlagsRequestAndCollectionFields) {
  EXPECT_TRUE(Filter::parse("@request.auth.id != ''")->usesRequestOrCollection());
  EXPECT_TRUE(Filter::parse("@collection.users.id = user")->usesRequestOrCollection());
  EXPECT_FALSE(Filter::parse("user = 'x'")->usesRequestOrCollection());
}

TEST(Like, MatchesLikeSqlite) {
  EXPECT_EQ(likePatternFor("a_b"), "%a\\_b%");
  EXPECT_EQ(likePatternFor("50%"), "50%");
  EXPECT_EQ(likePatternFor("a\\b"), "%a\\\\b%");
  EXPECT_TRUE(likeMatch("a\\b", likePatternFor("a\\b")));
  EXPECT_TRUE(likeMatch("HELLO", "h_llo"));
  EXPECT_FALSE(likeMatch("hello", "h_lo"));
  EXPECT_TRUE(likeMatch("", "%"));
}

TEST(Sort, ParsesFieldsAndLimits) {
  const auto s = parseSort("-created, +name,id");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 3u);
  EXPECT_TRUE((*s)[0].descending);
  EXPECT_EQ((*s)[1].field, "name");
  EXPECT_FALSE((*s)[2].descending);
  EXPECT_FALSE(parseSort("a,b,c,d,e,f,g,h,i"));
  EXPECT_FALSE(parseSort("name;drop"));
  EXPECT_TRUE(parseSort("@rowid"));
}

// Rules read other collections through `@collection` aliases: one alias is one row for the whole expression,
// two aliases are two rows, and an empty collection is one row of nulls (a left join).
class Rows : public RuleContext {
 public:
  Json record = Json{{"user", "bob"}};
  std::map<std::string, std::vector<Json>> tables;
  Json value(const std::string& ident) const override {
    if (ident == "@request.auth.id") return "ann";
    const auto it = record.find(ident);
    return it == record.end() ? Json(nullptr) : *it;
  }
  const std::vector<Json>& rows(const std::string& collection) const override {
    return tables.at(collection);
  }
  const std::unordered_multimap<std::string, std::size_t>& index(const std::string& collection,
                                                                 const std::string& field) const override {
    return indexes.of(rows(collection), collection, field);
  }
  mutable RowIndexes indexes;
};

TEST(RuleAliases, PickRowsAsJoins) {
  Rows ctx;
  ctx.tables["members"] = {Json{{"g", "g1"}, {"u", "ann"}}, Json{{"g", "g2"}, {"u", "bob"}},
                           Json{{"g", "g2"}, {"u", "cid"}}};
  ctx.tables["empty"] = {};
  const auto holds = [&](const char* rule) {
    std::string error;
    const auto f = Filter::parse(rule, Filter::Options{.rule = true}, &error);
    EXPECT_TRUE(f) << rule << ": " << error;
    return f && f->matches(ctx);
  };
  const char* shares =
      "@collection.members:mine.u ?= @request.auth.id && @collection.members:theirs.u ?= user && "
      "@collection.members:theirs.g ?= @collection.members:mine.g";
  // ann and bob share no group: the same row never holds both
  EXPECT_FALSE(holds("@collection.members.u ?= @request.auth.id && @collection.members.u ?= user"));
  EXPECT_TRUE(holds("@collection.members:a.u ?= @request.auth.id && @collection.members:b.u ?= user"));
  EXPECT_FALSE(holds(shares));
  ctx.tables["members"].push_back(Json{{"g", "g2"}, {"u", "ann"}});
  ctx.indexes = RowIndexes{};
  EXPECT_TRUE(holds(shares));
  EXPECT_TRUE(holds(("user = 'nobody' || (" + std::string(shares) + ")").c_str()));
  EXPECT_TRUE(holds("@collection.empty.x = null"));
  EXPECT_FALSE(holds("@collection.empty.x = 'a'"));
  EXPECT_FALSE(Filter::parse("group.name = 'x'"));  // relation paths only in rules
}

}  // namespace
}  // namespace pm::devserver
