#include "tracker/tracker.h"
#include "tracker_doubles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

using namespace pm::tracker;
using namespace pm::tracker::test;
using nlohmann::json;

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

json readJson(const std::string& path) { return json::parse(readText(path)); }

class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_tmp.isValid());
    dir = _tmp.path().toStdString() + "/usage";
    files = DailyFiles(dir);
  }

  Tracker& startAt(double t, std::optional<std::string> app) {
    clock.set(t);
    front.appId = std::move(app);
    tracker = std::make_unique<Tracker>(clock, idle, front, browser, files);
    tracker->start();
    return *tracker;
  }

  // Ticks every 30 s until `seconds` have passed.
  void tickFor(double seconds) {
    for (double done = 0; done < seconds; done += 30) {
      clock.advance(30);
      tracker->flushTick();
    }
  }

  void activate(std::optional<std::string> app) {
    front.appId = std::move(app);
    tracker->activation();
  }

  json segmentsFile(const std::string& day) { return readJson(files.activityURL(day, "segments")); }
  json activityFile(const std::string& day) { return readJson(files.activityURL(day, "activity")); }
  json usageFile(const std::string& day) { return readJson(files.usagePath(day)); }

  QTemporaryDir _tmp;
  std::string dir;
  ManualClock clock;
  FakeIdle idle;
  FakeFrontmost front;
  FakeBrowser browser;
  DailyFiles files{""};
  std::unique_ptr<Tracker> tracker;
};
using TrackerFilesTest = TrackerTest;

const double kMorning = localTime(2025, 3, 10, 10, 0, 0);

}  // namespace

TEST_F(TrackerFilesTest, IdleFlushCountsUsageButNoSegmentActiveFlushExtendsTheLastSegment) {
  startAt(kMorning, "Editor");
  tickFor(30);  // active: [t0, t0+30]
  idle.seconds = 400;
  tickFor(30);
  EXPECT_DOUBLE_EQ(tracker->usageData().at("Editor"), 60);
  ASSERT_EQ(tracker->segmentSpans().size(), 1u);
  EXPECT_EQ(tracker->segmentSpans()[0], json::array({"Editor", kMorning, kMorning + 30}));
  idle.seconds = 200;  // still active (below 300)
  tickFor(30);
  EXPECT_DOUBLE_EQ(tracker->usageData().at("Editor"), 90);
  ASSERT_EQ(tracker->segmentSpans().size(), 1u);
  EXPECT_EQ(tracker->segmentSpans()[0], json::array({"Editor", kMorning, kMorning + 90}));
  idle.seconds = 300;  // 300 is idle
  tickFor(30);
  EXPECT_EQ(tracker->segmentSpans()[0][2], kMorning + 90);
}

TEST_F(TrackerFilesTest, SegmentsMergeOnlyIntoTheLastRowOfTheSameKeyWithinSixtySeconds) {
  startAt(kMorning, "A");
  tickFor(60);  // two active flushes of A: one row
  ASSERT_EQ(tracker->segmentSpans().size(), 1u);
  clock.advance(10);
  activate("B");
  clock.advance(10);
  activate("A");
  tickFor(30);
  ASSERT_EQ(tracker->segmentSpans().size(), 3u);  // A, B, A
  EXPECT_EQ(tracker->segmentSpans()[1], json::array({"B", kMorning + 70, kMorning + 80}));

  // Exactly 60 s after the row's end still merges; 90 s starts a new row.
  idle.seconds = 1000;
  const double lastEnd = tracker->segmentSpans()[2][2].get<double>();
  tickFor(60);
  idle.seconds = 0;
  tickFor(30);
  EXPECT_EQ(tracker->segmentSpans().size(), 3u);
  EXPECT_EQ(tracker->segmentSpans()[2][2], lastEnd + 90);
  idle.seconds = 1000;
  tickFor(90);
  idle.seconds = 0;
  tickFor(30);
  ASSERT_EQ(tracker->segmentSpans().size(), 4u);
  EXPECT_EQ(tracker->segmentSpans()[3], json::array({"A", lastEnd + 180, lastEnd + 210}));
}

TEST_F(TrackerFilesTest, ActivityBridgesGapsUpToSixHundredSeconds) {
  startAt(kMorning, "A");
  tickFor(30);
  const double t1 = kMorning + 30;
  ASSERT_EQ(tracker->activityIntervals(), json::array({json::array({t1, t1})}));
  idle.seconds = 400;
  tickFor(480);  // idle ticks change nothing
  EXPECT_EQ(tracker->activityIntervals(), json::array({json::array({t1, t1})}));
  idle.seconds = 0;
  clock.advance(20);  // an active tick 500 s after the pair's end extends it
  tracker->flushTick();
  EXPECT_EQ(tracker->activityIntervals(), json::array({json::array({t1, t1 + 500})}));
  idle.seconds = 400;
  tickFor(690);
  idle.seconds = 0;
  clock.advance(10);  // 700 s after the end: a new pair
  tracker->flushTick();
  const double t2 = t1 + 500 + 700;
  EXPECT_EQ(tracker->activityIntervals(), json::array({json::array({t1, t1 + 500}), json::array({t2, t2})}));
  EXPECT_EQ(activityFile(tracker->currentDay()), tracker->activityIntervals());
}

TEST_F(TrackerFilesTest, TabPollRekeysTheBrowserWhenTheHostChanges) {
  browser.showAddress("Browser", "https://www.example.org/page");
  startAt(kMorning, "Browser");
  EXPECT_EQ(tracker->activeBundle(), "Browser#example.org");

  clock.advance(5);
  tracker->tabPoll();  // same page: nothing
  EXPECT_DOUBLE_EQ(tracker->lastSwitch(), kMorning);
  EXPECT_TRUE(tracker->usageData().empty());

  browser.showAddress("Browser", "https://News.Test:8443/x?y");
  clock.advance(5);
  tracker->tabPoll();
  EXPECT_EQ(tracker->activeBundle(), "Browser#News.Test");
  EXPECT_DOUBLE_EQ(tracker->usageData().at("Browser#example.org"), 10);
  EXPECT_DOUBLE_EQ(tracker->lastSwitch(), kMorning + 10);

  // Idle users and other applications are not polled.
  idle.seconds = 300;
  browser.showAddress("Browser", "https://other.test/");
  const int asked = browser.asked;
  tracker->tabPoll();
  EXPECT_EQ(browser.asked, asked);
  EXPECT_EQ(tracker->activeBundle(), "Browser#News.Test");
}

TEST_F(TrackerFilesTest, BrowserAnswersThatGiveNoHostKeyTheBrowserAlone) {
  // Plain texts in the table (nullptr: no address): GCC's release build takes a table of optional strings
  // for uninitialised when it is destroyed.
  struct Case {
    TabAnswer::Status status;
    const char* address;
    const char* key;
  };
  using S = TabAnswer::Status;
  const Case cases[] = {
      {S::Ok, "https://www.a.test/", "B#a.test"},
      {S::Ok, "http://user:pw@WWW.Shop.test:80/", "B#WWW.Shop.test"},  // case kept, only "www." goes
      {S::Ok, "https://caf\xe9.test/", "B#caf\xc3\xa9.test"},  // keys stay valid UTF-8 for the files
      {S::Ok, "about:blank", "B"},
      {S::Ok, "file:///home/me/x.html", "B"},
      {S::Ok, "not an address", "B"},
      {S::Ok, nullptr, "B"},
      {S::Failed, "https://a.test/", "B"},
  };
  startAt(kMorning, std::nullopt);
  for (const auto& c : cases) {
    TabAnswer answer{c.status, std::nullopt};
    if (c.address) answer.address = c.address;
    browser.answers["B"] = answer;
    EXPECT_EQ(tracker->applicationKey(std::string("B")), std::string(c.key)) << (c.address ? c.address : "(none)");
  }
  EXPECT_TRUE(tracker->appleEventsDenied().empty());
}

TEST_F(TrackerFilesTest, ABrowserThatRefusesIsNotAskedAgainUntilRestart) {
  browser.answers["B"] = TabAnswer{TabAnswer::Status::Denied, std::nullopt};
  startAt(kMorning, "B");
  EXPECT_EQ(tracker->activeBundle(), "B");
  EXPECT_EQ(browser.asked, 1);
  browser.showAddress("B", "https://a.test/");
  clock.advance(5);
  tracker->tabPoll();
  EXPECT_EQ(tracker->activeBundle(), "B");
  EXPECT_EQ(browser.asked, 1);
  EXPECT_EQ(tracker->appleEventsDenied().count("B"), 1u);

  startAt(kMorning + 10, "B");  // a new run asks again
  EXPECT_EQ(tracker->activeBundle(), "B#a.test");
}

TEST_F(TrackerFilesTest, TheLoginWindowEndsTheStretchAndAccruesNothing) {
  startAt(kMorning, "A");
  clock.advance(20);
  activate(std::string(kLoginWindowId));
  EXPECT_FALSE(tracker->activeBundle());
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 20);
  tickFor(300);
  EXPECT_EQ(tracker->usageData().size(), 1u);
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 20);
  activate(std::nullopt);  // no window: no key either
  tickFor(60);
  EXPECT_EQ(tracker->usageData().size(), 1u);
  activate("B");
  tickFor(30);
  EXPECT_DOUBLE_EQ(tracker->usageData().at("B"), 30);
}

TEST_F(TrackerFilesTest, FirstTickOfAnEmptyDayWritesEmptyFiles) {
  startAt(kMorning, std::nullopt);
  idle.seconds = 1000;
  tickFor(30);
  const std::string day = "2025-03-10";
  EXPECT_EQ(readText(files.usagePath(day)), "{}");
  EXPECT_EQ(readText(files.activityURL(day, "segments")), "[]");
  EXPECT_EQ(readText(files.activityURL(day, "activity")), "[]");
  idle.seconds = 0;
  tickFor(30);
  EXPECT_EQ(activityFile(day), json::array({json::array({kMorning + 60, kMorning + 60})}));
}

TEST_F(TrackerFilesTest, MidnightWritesTheOldDayWithTheLastStretchAndContinuesTheNewDaysFiles) {
  // The new day already has files (a restart earlier that day, or a clock that went round).
  DayData existing;
  existing.usage["A"] = 5;
  existing.segments = json::array({json::array({"A", 1.0, 2.0})});
  files.save(existing.usage, "2025-10-26");
  files.saveActivity(existing.segments, "2025-10-26", "segments");

  // 2025-10-25 23:59:50 in Brussels (the night before the clock goes back).
  const double late = localTime(2025, 10, 25, 23, 59, 20);
  startAt(late, "A");
  tickFor(30);  // 23:59:50
  EXPECT_EQ(tracker->currentDay(), "2025-10-25");
  EXPECT_DOUBLE_EQ(usageFile("2025-10-25").at("A").get<double>(), 30);

  clock.advance(30);  // 00:00:20
  tracker->flushTick();
  EXPECT_EQ(tracker->currentDay(), "2025-10-26");
  EXPECT_DOUBLE_EQ(usageFile("2025-10-25").at("A").get<double>(), 60);  // the part after midnight stays old
  EXPECT_EQ(segmentsFile("2025-10-25"), json::array({json::array({"A", late, late + 60})}));
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 5);
  EXPECT_EQ(segmentsFile("2025-10-26").size(), 1u);
  tickFor(30);
  EXPECT_DOUBLE_EQ(usageFile("2025-10-26").at("A").get<double>(), 35);
  EXPECT_EQ(segmentsFile("2025-10-26")[1], json::array({"A", late + 60, late + 90}));

  // An activation rolls too.
  const double next = localTime(2025, 10, 27, 0, 0, 5);
  clock.set(next);
  activate("B");
  EXPECT_EQ(tracker->currentDay(), "2025-10-27");
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 0);  // the pending stretch went to the old day
  EXPECT_EQ(tracker->activeBundle(), "B");
  EXPECT_GT(usageFile("2025-10-26").at("A").get<double>(), 35);
}

TEST(DayKeyTest, FollowsTheLocalCalendarAcrossClockChanges) {
  // Brussels: CET (+1) in winter, CEST (+2) from 2025-03-30 02:00.
  EXPECT_EQ(dayKey(1743289199.9), "2025-03-29");  // 23:59:59.9 CET
  EXPECT_EQ(dayKey(1743289200), "2025-03-30");    // 00:00 CET
  EXPECT_EQ(dayKey(1743371999.9), "2025-03-30");  // 23:59:59.9 CEST, a 23-hour day
  EXPECT_EQ(dayKey(1743372000), "2025-03-31");
}

TEST_F(TrackerFilesTest, TerminationWritesTheLastStretchToTheCurrentDay) {
  startAt(kMorning, "A");
  tickFor(30);
  clock.advance(12.5);
  tracker->terminate();
  EXPECT_DOUBLE_EQ(usageFile("2025-03-10").at("A").get<double>(), 42.5);
  EXPECT_EQ(segmentsFile("2025-03-10"), json::array({json::array({"A", kMorning, kMorning + 42.5})}));
  EXPECT_EQ(activityFile("2025-03-10").size(), 1u);

  // No roll-over on termination: a stretch past midnight goes to the current day.
  startAt(localTime(2025, 3, 10, 23, 59, 50), "A");
  clock.advance(20);
  tracker->terminate();
  EXPECT_DOUBLE_EQ(usageFile("2025-03-10").at("A").get<double>(), 62.5);
}

TEST_F(TrackerFilesTest, RestartContinuesTheDay) {
  startAt(kMorning, "A");
  tickFor(60);
  tracker->terminate();
  startAt(kMorning + 100, "A");
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 60);
  tickFor(30);
  EXPECT_DOUBLE_EQ(usageFile("2025-03-10").at("A").get<double>(), 90);
  // 40 s after the previous row's end: the row is extended.
  EXPECT_EQ(segmentsFile("2025-03-10"), json::array({json::array({"A", kMorning, kMorning + 130})}));
}

// A suspended machine is not screen time: past a 90 s gap only 30 s after the previous tick count.
TEST_F(TrackerFilesTest, SleepCountsOnlyUpToOneTickAfterThePreviousTick) {
  startAt(kMorning, "A");
  tickFor(30);  // T = kMorning + 30
  const double T = kMorning + 30;
  clock.advance(3600);  // asleep
  tracker->flushTick();
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 60);
  EXPECT_EQ(tracker->segmentSpans().back(), json::array({"A", kMorning, T + 30}));
  tickFor(30);
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 90);
  EXPECT_EQ(tracker->segmentSpans().back(), json::array({"A", T + 3600, T + 3630}));

  // A stretch that is 90 s old is not a sleep.
  clock.advance(90);
  tracker->flushTick();
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 180);

  // Woken by an activation; the tab poll that flushes first after a sleep leaves nothing behind either.
  clock.advance(1000);
  activate("B");
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 210);
  browser.showAddress("B", "https://one.test/");
  activate("B");
  EXPECT_EQ(tracker->activeBundle(), "B#one.test");
  tickFor(30);
  clock.advance(500);
  browser.showAddress("B", "https://two.test/");
  tracker->tabPoll();  // first handler after the sleep
  EXPECT_DOUBLE_EQ(tracker->usageData().at("B#one.test"), 60);
  clock.advance(20);
  tracker->flushTick();
  EXPECT_DOUBLE_EQ(tracker->usageData().at("B#two.test"), 20);
}

// A clock set back never makes a total smaller, nor shortens a recorded span.
TEST_F(TrackerFilesTest, AClockSetBackTakesNothingAway) {
  startAt(kMorning, "A");
  tickFor(60);
  const double end = kMorning + 60;
  clock.set(end - 100);
  tracker->flushTick();
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 60);
  EXPECT_EQ(tracker->segmentSpans(), json::array({json::array({"A", kMorning, end})}));
  EXPECT_EQ(tracker->activityIntervals(), json::array({json::array({kMorning + 30, end})}));
  tickFor(30);
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 90);
  EXPECT_EQ(tracker->segmentSpans(), json::array({json::array({"A", kMorning, end})}));

  // Set back to the day before: that day's files are continued, the stretch is lost, not negative.
  clock.set(kMorning - 86400);
  tracker->flushTick();
  EXPECT_EQ(tracker->currentDay(), "2025-03-09");
  EXPECT_DOUBLE_EQ(usageFile("2025-03-10").at("A").get<double>(), 90);
  EXPECT_DOUBLE_EQ(tracker->usageData().at("A"), 0);
}

TEST_F(TrackerFilesTest, LoadedRowsOfTheWrongKindAreNeverExtended) {
  files.saveActivity(json::parse(R"([["A",1,2],[5,6,7]])"), "2025-03-10", "segments");
  startAt(kMorning, "A");
  tickFor(30);
  EXPECT_EQ(tracker->segmentSpans().size(), 3u);
  EXPECT_EQ(tracker->segmentSpans()[1], json::parse("[5,6,7]"));
}
