// The main of the benchmarks that run app_core code: an event loop for the tasks, and TZ set as the
// application sets it (without it every local date-time conversion re-reads /etc/localtime).
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
