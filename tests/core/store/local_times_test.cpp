#include "core/store/local_times.h"

#include "support/zone_scope.h"

#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace pm::store;

namespace {

quint64 bitsOf(const QDateTime& value) {
  quint64 bits;
  std::memcpy(&bits, static_cast<const void*>(&value), sizeof bits);
  return bits;
}

// Instants near every change of offset between 1971 and 2037 (from a millisecond to a day either
// side), and spread at random over the whole range, in a shuffled order.
std::vector<qint64> instantsAround(const QTimeZone& zone) {
  std::vector<qint64> out;
  const QDateTime from = QDateTime::fromMSecsSinceEpoch(31'536'000'000LL, Qt::UTC);
  const QDateTime to = QDateTime::fromMSecsSinceEpoch(2'140'000'000'000LL, Qt::UTC);
  for (const QTimeZone::OffsetData& change : zone.transitions(from, to)) {
    const qint64 at = change.atUtc.toMSecsSinceEpoch();
    for (qint64 d : {1LL, 999LL, 1000LL, 60'000LL, 1'800'000LL, 3'600'000LL, 7'200'000LL, 86'400'000LL}) {
      out.push_back(at - d);
      out.push_back(at + d);
    }
    out.push_back(at);
  }
  QRandomGenerator random(3);
  for (int i = 0; i < 20'000; ++i)
    out.push_back(86'400'000LL + static_cast<qint64>(random.bounded(2'140'000'000'000.0)));
  // The very edges of what is covered, and instants outside it.
  for (qint64 edge : {0LL, 86'399'999LL, 86'400'000LL, 2'145'830'399'999LL, 2'145'830'400'001LL,
                      4'102'444'800'000LL, -86'400'000LL})
    out.push_back(edge);
  std::shuffle(out.begin(), out.end(), std::mt19937(5));
  return out;
}

}  // namespace

// The values must be Qt's own, bit for bit: the same timeSpec(), offset, wall-clock time and standard or
// summer status, in zones with summer time of an hour, of half an hour, negative, suspended for a
// month, and none.
TEST(LocalTimes, GivesQtsOwnLocalValues) {
  for (const char* zone :
       {"Europe/Brussels", "America/New_York", "Australia/Lord_Howe", "Europe/Dublin", "Africa/Casablanca",
        "Pacific/Apia", "Asia/Kolkata", "UTC", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    SCOPED_TRACE(zone);
    pm::test::ZoneScope scope(zone);
    const QTimeZone named(QByteArray(zone).contains(',') ? QByteArray("Europe/Brussels") : QByteArray(zone));
    LocalTimes times;
    int mismatches = 0;
    for (qint64 ms : instantsAround(named)) {
      const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
      const QDateTime made = times.at(ms);
      if (bitsOf(made) == bitsOf(expected) && made == expected && made.timeSpec() == Qt::LocalTime) continue;
      if (++mismatches > 5) break;
      ADD_FAILURE() << ms << ": " << qPrintable(made.toString(Qt::ISODateWithMs)) << " against "
                    << qPrintable(expected.toString(Qt::ISODateWithMs));
    }
  }
}

// Runs of reads on threads of their own that learn together each give Qt's own values, in zones
// with and without changes of offset.
TEST(LocalTimes, RunsLearningTogetherGiveQtsOwnLocalValues) {
  for (const char* zone : {"Europe/Brussels", "Africa/Casablanca", "UTC"}) {
    SCOPED_TRACE(zone);
    pm::test::ZoneScope scope(zone);
    const std::vector<qint64> instants = instantsAround(QTimeZone(QByteArray(zone)));
    std::vector<quint64> expected;
    for (qint64 ms : instants) expected.push_back(bitsOf(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)));
    constexpr int runs = 4;
    std::vector<int> mismatches(runs);
    SharedLocalTimes shared;
    std::vector<std::thread> threads;
    for (int r = 0; r < runs; ++r) {
      threads.emplace_back([&, r] {
        LocalTimes times(&shared);
        // Each run reads every instant, from its own starting point, so that the runs learn at once.
        for (std::size_t k = 0; k < instants.size(); ++k) {
          const std::size_t i = (k + r * instants.size() / runs) % instants.size();
          if (bitsOf(times.at(instants[i])) != expected[i]) ++mismatches[r];
        }
      });
    }
    for (std::thread& t : threads) t.join();
    for (int r = 0; r < runs; ++r) EXPECT_EQ(mismatches[r], 0) << "run " << r;
  }
}

// A change of zone between two runs of reads is followed by the next run.
TEST(LocalTimes, ANewRunFollowsAChangeOfZone) {
  const qint64 july = 1'783'000'000'000LL;
  QDateTime before;
  {
    pm::test::ZoneScope scope("Europe/Brussels");
    LocalTimes times;
    before = times.at(july);
    EXPECT_EQ(before.offsetFromUtc(), 7200);
  }
  pm::test::ZoneScope scope("America/New_York");
  LocalTimes times;
  const QDateTime after = times.at(july + 60'000);
  EXPECT_EQ(after.offsetFromUtc(), -4 * 3600);
  EXPECT_EQ(after.toString(), QDateTime::fromMSecsSinceEpoch(july + 60'000, Qt::LocalTime).toString());
}
