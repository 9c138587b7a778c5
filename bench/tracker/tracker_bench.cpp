// CPU time of one flush tick on a full day (2,000 segment rows, 300 application keys, three files rewritten),
// as a share of the 30-second tick. Goal: under 0.1 % of one core.
#include "tracker/tracker.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

using namespace pm::tracker;

namespace {

struct Idle : IdleSource {
  double secondsSinceLastInput() override { return 0; }
};
struct Front : FrontmostSource {
  std::optional<std::string> appId;
  std::optional<std::string> frontmostAppId() override { return appId; }
};

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_FlushTickFullDay(benchmark::State& state) {
  char pattern[] = "/tmp/tracker-bench-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  const DailyFiles files(root + "/usage");

  // A day that already holds 2,000 segment rows over 300 keys.
  ManualClock clock(1741597200);  // 2025-03-10 10:00 in Brussels
  const std::string day = dayKey(clock.now());
  DayData data;
  double t = clock.now() - 20000;
  for (int i = 0; i < 2000; ++i) {
    const std::string key = "org.example.App" + std::to_string(i % 300) + (i % 3 == 0 ? "#site.test" : "");
    data.segments.push_back(Rows::array({key, t, t + 7.25}));
    data.usage[key] += 7.25;
    t += 9.5;
  }
  data.activity.push_back(Rows::array({clock.now() - 20000, clock.now() - 40}));
  files.save(data.usage, day);
  files.saveActivity(data.activity, day, "activity");
  files.saveActivity(data.segments, day, "segments");

  Idle idle;
  Front front;
  front.appId = "org.example.App7";
  NoBrowserSource browser;
  Tracker tracker(clock, idle, front, browser, files);
  tracker.start();

  const double cpuStart = cpuSeconds();
  for (auto _ : state) {
    clock.advance(30);
    tracker.flushTick();
  }
  const double perTick = (cpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
  state.counters["cpu_ms_per_tick"] = perTick * 1e3;
  state.counters["share_of_tick_pct"] = perTick / Tracker::kFlushInterval * 100.0;
  state.counters["segment_rows"] = static_cast<double>(tracker.segmentSpans().size());
  state.counters["usage_keys"] = static_cast<double>(tracker.usageData().size());
  std::filesystem::remove_all(root);
}

}  // namespace

BENCHMARK(BM_FlushTickFullDay)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

BENCHMARK_MAIN();
