#include "reference_workload.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace pm::bench {

double referenceWorkloadMs() {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    std::mt19937 rng(12345);
    std::vector<std::uint32_t> values(1'000'000);
    for (auto& v : values) v = rng();
    const auto start = std::chrono::steady_clock::now();
    std::sort(values.begin(), values.end());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (values.front() > values.back()) return -1;  // keeps the sort
    best = std::min(best, ms);
  }
  return best;
}

}  // namespace pm::bench
