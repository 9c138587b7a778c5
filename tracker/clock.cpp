#include "tracker/clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace pm::tracker {

double SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string dayKey(double epochSeconds) {
  const auto t = static_cast<time_t>(std::floor(epochSeconds));
  tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

}  // namespace pm::tracker
