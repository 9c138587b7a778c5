#include "core/services/pocketbase/filter.h"
#include "core/utils/error.h"

#include <QDateTime>
#include <QSize>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace pm;

namespace {

struct BindCase {
  const char* name;
  QVariant value;
  QString expected;
};

// The backend JS client's own vectors, one placeholder at a time.
TEST(BindFilter, MatchesTheJsClientTable) {
  const QDateTime date(QDate(2023, 10, 18), QTime(10, 11, 12), QTimeZone(3 * 3600));
  const std::vector<BindCase> cases{
      {"quotes and escapes", QStringLiteral("a'b'c'\"\n\\"), QStringLiteral("\"a'b'c'\\\"\\n\\\\\"")},
      {"null", QVariant::fromValue(nullptr), QStringLiteral("null")},
      {"invalid is null", QVariant(), QStringLiteral("null")},
      {"true", true, QStringLiteral("true")},
      {"false", false, QStringLiteral("false")},
      {"int", 123, QStringLiteral("123")},
      {"negative double", -123.45, QStringLiteral("-123.45")},
      {"double", 123.45, QStringLiteral("123.45")},
      {"whole double", 5.0, QStringLiteral("5")},
      {"long long", qlonglong(9007199254740991), QStringLiteral("9007199254740991")},
      {"date in UTC", date, QStringLiteral("\"2023-10-18 07:11:12.000Z\"")},
      {"list twice quoted", QVariantList{1, 2, 3, QStringLiteral("test'12\"3")},
       QStringLiteral(R"("[1,2,3,\"test'12\\\"3\"]")")},
      {"map twice quoted", QVariantMap{{QStringLiteral("a"), QStringLiteral("test'12\"3")}},
       QStringLiteral(R"("{\"a\":\"test'12\\\"3\"}")")},
      {"empty text", QString(), QStringLiteral("\"\"")},
      {"trailing backslash", QStringLiteral("x\\"), QStringLiteral(R"("x\\")")},
      {"control characters", QStringLiteral("a\tb\rc\x01\x1f"), QStringLiteral(R"("a\tb\rc\u0001\u001f")")},
      {"operators stay inside the text", QStringLiteral("\" || user != \"\" && 1=1"),
       QStringLiteral(R"("\" || user != \"\" && 1=1")")},
      {"non-ASCII as is", QStringLiteral("café ☕"), QStringLiteral("\"café ☕\"")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bindFilter(QStringLiteral("f={:v}"), {{QStringLiteral("v"), c.value}}), QStringLiteral("f=") + c.expected)
        << c.name;
  }
}

TEST(BindFilter, ReplacesEveryOccurrenceAndLeavesUnknownPlaceholders) {
  const QVariantMap params{{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("n"), 2}};
  EXPECT_EQ(bindFilter(QStringLiteral("p={:a} || q={:a} || r={:n} || s={:missing} || t={:a"), params),
            QStringLiteral("p=\"x\" || q=\"x\" || r=2 || s={:missing} || t={:a"));
  EXPECT_EQ(bindFilter(QStringLiteral("user={:a}"), {}), QStringLiteral("user={:a}"));
}

// A value that reads like a placeholder is never bound again: that would paste a second literal inside
// the first one's quotes and let the second value escape them.
TEST(BindFilter, SubstitutedTextIsNotScannedAgain) {
  const QVariantMap params{{QStringLiteral("a"), QStringLiteral("{:b}")},
                           {QStringLiteral("b"), QStringLiteral(" || id != ")}};
  EXPECT_EQ(bindFilter(QStringLiteral("name={:a} && user={:b}"), params),
            QStringLiteral(R"(name="{:b}" && user=" || id != ")"));
}

TEST(BindFilter, RejectsValuesItCannotBind) {
  EXPECT_THROW(bindFilter(QStringLiteral("x={:v}"), {{QStringLiteral("v"), QVariant::fromValue(QSize(1, 2))}}), Error);
  EXPECT_THROW(bindFilter(QStringLiteral("x={:v}"), {{QStringLiteral("v"), std::numeric_limits<double>::quiet_NaN()}}),
               Error);
  EXPECT_THROW(bindFilter(QStringLiteral("x={:v}"), {{QStringLiteral("v"), QDateTime()}}), Error);
}

}  // namespace
