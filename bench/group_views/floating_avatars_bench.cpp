// One frame of the studying-now avatars: a physics step and a full paint of 40 avatars and 20 links
// into an image the size of the open panel's area. "frame_share" is one frame's time as a share of a
// 16.7 ms frame (goal: under 0.25).
#include "core/async/clock.h"
#include "core/di/di.h"
#include "core/theme/app_theme.h"
#include "features/timer/presentation/floating_avatars.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace pm;

namespace {

constexpr double kFrameSeconds = 0.0167;

FloatingAvatarsInputs crowd(int members, int links) {
  FloatingAvatarsInputs in;
  in.me = AppUser{.id = QStringLiteral("me000000000000"), .email = QStringLiteral("me@example.com")};
  in.myElapsedSeconds = 3000;
  in.myMood = QStringLiteral("deep work");
  in.focusMode = FocusMode::blocus;
  for (int i = 0; i < members; ++i) {
    GroupMember m;
    m.userId = QStringLiteral("user%1").arg(i, 10, 10, QLatin1Char('0'));
    m.username = QStringLiteral("member %1").arg(i);
    m.activeStatus = TrackingCategory::study;
    m.sessionElapsedSec = 60 * (i + 1);
    if (i % 4 == 0) m.mood = QStringLiteral("mood of %1").arg(i);
    if (i % 7 == 0) m.focusMode = FocusMode::holidays;
    in.members.push_back(m);
    in.secondsByUser.insert(m.userId, 600 * (i + 1));
    if (i % 9 == 0) in.excludedUserIds.insert(m.userId);
  }
  for (int i = 0; i < links; ++i) {
    const QString from = i < 2 ? in.me->id : in.members[size_t(i)].userId;
    const QString to = in.members[size_t((i * 7 + 3) % members)].userId;
    const int level = (i * 5) % 40;
    in.links.push_back(AvatarLink{from, to,
                                  level ? std::optional<CategoryLevel>(CategoryLevel{
                                              .level = level, .tier = LevelTierX::forLevel(level)})
                                        : std::nullopt,
                                  i < 2});
  }
  return in;
}

void BM_FloatingAvatarsFrame(benchmark::State& state) {
  VirtualClock clock;
  setAppClock(&clock);
  ProviderContainer container;
  FloatingAvatars view(nullptr, &container);
  view.resize(420, 420);
  view.setInputs(crowd(int(state.range(0)), int(state.range(1))));
  if (view.items().size() != size_t(state.range(0) + 1)) state.SkipWithError("the crowd is not all there");
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  {
    // The sprites are made once per change of the inputs, not per frame.
    QPainter warm(&image);
    view.paintFrame(warm);
  }
  for (auto _ : state) {
    clock.advance(Millis(16));
    view.tick();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.paintFrame(painter);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["frame_share"] = benchmark::Counter(
      double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  setAppClock(nullptr);
}
// 39 members and the user with 20 links (the goal), and without links for comparison.
BENCHMARK(BM_FloatingAvatarsFrame)->Args({39, 20})->Args({39, 0})->Unit(benchmark::kMicrosecond);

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
