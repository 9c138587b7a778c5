// Paint cost of the charts into an image; "frame_share" is one paint's time as a share of a 16.7 ms frame.
#include "core/theme/app_theme.h"
#include "core/widgets/bar_column_chart.h"
#include "core/widgets/donut_chart.h"
#include "core/widgets/grow_in.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace pm;

namespace {

constexpr double kFrameSeconds = 0.0167;

void reportShare(benchmark::State& state) {
  state.counters["frame_share"] = benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

QList<ChartSegment> threeRings() {
  QList<ChartSegment> top;
  for (int i = 0; i < 12; ++i) {
    const QColor c = QColor::fromHsvF(float(i) / 12.0f, 0.7f, 0.9f);
    ChartSegment grand{QStringLiteral("g%1").arg(i), 1.0 + i % 3, c.darker(130), {}, {}, {}};
    ChartSegment child{QStringLiteral("c%1").arg(i), 1.0 + i % 4, c.lighter(120), {}, {}, {grand}};
    top.append({QStringLiteral("s%1").arg(i), 10.0 + i, c, QStringLiteral("%1m").arg(i), {}, {child}});
  }
  return top;
}

void BM_DonutThreeRingsTwelveSegments(benchmark::State& state) {
  DonutChart donut(threeRings(), {240, QStringLiteral("4h 12m"), QStringLiteral("today")});
  donut.growIn()->complete();
  QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    donut.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  if (donut.arcs().size() != 36) state.SkipWithError("expected 36 arcs");
  reportShare(state);
}
BENCHMARK(BM_DonutThreeRingsTwelveSegments)->Unit(benchmark::kMicrosecond);

void BM_ColumnChartTwelveColumns(benchmark::State& state) {
  QList<BarColumn> cols;
  for (int i = 0; i < 12; ++i) {
    BarColumn c;
    c.label = QStringLiteral("W%1").arg(i + 1);
    c.segments = {{"a", 30.0 + 7 * i, QColor(0xFF4CAF50), {}, {}, {}}, {"b", 10.0 + 3 * (i % 5), QColor(0xFFFF9800), {}, {}, {}}};
    c.highlighted = i == 11;
    cols.append(c);
  }
  BarColumnChart chart(cols, {160, 120.0, {}, {}});
  chart.resize(480, 160);
  chart.growIn()->complete();
  QImage image(480, 160, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    chart.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  reportShare(state);
}
BENCHMARK(BM_ColumnChartTwelveColumns)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyTheme(app, Brightness::light);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
