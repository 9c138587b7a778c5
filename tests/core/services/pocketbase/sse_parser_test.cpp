#include "core/services/pocketbase/sse_parser.h"

#include <gtest/gtest.h>

using namespace pm;

namespace {

std::vector<SseEvent> feedSplit(const QByteArray& stream, std::initializer_list<qsizetype> cuts) {
  SseParser parser;
  std::vector<SseEvent> events;
  qsizetype from = 0;
  for (qsizetype cut : cuts) {
    for (auto& e : parser.feed(QByteArrayView(stream).sliced(from, cut - from))) events.push_back(e);
    from = cut;
  }
  for (auto& e : parser.feed(QByteArrayView(stream).sliced(from))) events.push_back(e);
  return events;
}

void expectEvents(const std::vector<SseEvent>& events, const QString& context) {
  ASSERT_EQ(events.size(), 3u) << context.toStdString();
  EXPECT_EQ(events[0].event, QStringLiteral("PB_CONNECT"));
  EXPECT_EQ(events[0].id, QStringLiteral("c1"));
  EXPECT_EQ(events[0].data, QStringLiteral(R"({"clientId":"c1"})"));
  EXPECT_EQ(events[1].event, QStringLiteral("sessions/*"));
  EXPECT_EQ(events[1].data, QStringLiteral("{\"action\":\"create\",\"record\":{\"name\":\"é\"}}"));
  EXPECT_EQ(events[2].event, QStringLiteral("message"));
  EXPECT_EQ(events[2].data, QStringLiteral("line one\nline two"));
  EXPECT_EQ(events[2].id, QStringLiteral("c1"));  // the last id carries over
}

TEST(SseParser, ParsesTheStreamWhereverTheChunksSplitIt) {
  const QByteArray stream =
      "id:c1\nevent:PB_CONNECT\ndata:{\"clientId\":\"c1\"}\n\n"
      ": a comment\r\nevent: sessions/*\r\ndata:{\"action\":\"create\",\"record\":{\"name\":\"\xC3\xA9\"}}\r\n\r\n"
      "data: line one\rdata:line two\r\rdata:unfinished";
  expectEvents(feedSplit(stream, {}), QStringLiteral("whole"));
  for (qsizetype cut = 1; cut < stream.size(); ++cut)
    expectEvents(feedSplit(stream, {cut}), QStringLiteral("cut at %1").arg(cut));
  for (qsizetype cut = 1; cut + 1 < stream.size(); cut += 7)
    expectEvents(feedSplit(stream, {cut, cut + 1}), QStringLiteral("single byte at %1").arg(cut));
}

TEST(SseParser, BlankLinesWithoutDataDispatchNothing) {
  SseParser parser;
  EXPECT_TRUE(parser.feed("event:x\n\n\n\nretry:100\n\n").empty());
  const auto events = parser.feed("data\n\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, QStringLiteral("message"));  // the name of an undispatched event does not stick
  EXPECT_TRUE(events[0].data.isEmpty());
}

TEST(SseParser, ALineOrAMessagePastTheLimitOverflowsAndKeepsNothing) {
  SseParser atLimit(16);
  const auto kept = atLimit.feed("data:" + QByteArray(11, 'a') + "\n\n");  // 16 bytes: still a line
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_FALSE(atLimit.overflowed());

  SseParser endless(16);
  const auto before = endless.feed("data:ok\n\ndata:" + QByteArray(12, 'a'));
  ASSERT_EQ(before.size(), 1u);  // what came before the long line still counts
  EXPECT_TRUE(endless.overflowed());
  EXPECT_TRUE(endless.feed("\n\ndata:more\n\n").empty());  // nothing after it

  SseParser manyLines(16);
  EXPECT_TRUE(manyLines.feed("data:aaaaaa\ndata:bbbbbb\ndata:cccccc\n").empty());
  EXPECT_TRUE(manyLines.overflowed());

  manyLines.reset();
  EXPECT_FALSE(manyLines.overflowed());
  EXPECT_EQ(manyLines.maxLineBytes(), 16);
}

}  // namespace
