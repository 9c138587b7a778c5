#pragma once

// A fixed pure workload timed beside a benchmark's own figures, so that figures taken on different machines,
// or on one machine under different load, can be compared: sorting a million integers drawn from a seeded
// generator. The fastest of a few runs, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace pm::bench {

inline double referenceWorkloadMs(int runs = 5) {
  double best = 0;
  for (int run = 0; run < runs; ++run) {
    std::mt19937 rng(20260101);
    std::vector<std::uint32_t> values(1'000'000);
    for (auto& v : values) v = rng();
    const auto t0 = std::chrono::steady_clock::now();
    std::sort(values.begin(), values.end());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // the sorted result is read, so the sort cannot be left out
    if (values.front() > values.back()) return -1;
    if (run == 0 || ms < best) best = ms;
  }
  return best;
}

}  // namespace pm::bench
