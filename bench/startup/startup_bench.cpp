// Start-up to the first painted frame: pellmoor with about four years of records in its store (20,000
// sessions, 1,000 nights of sleep, 5,000 usage records), beside a bare Qt Widgets window built the same
// way. The programs are launched in turn under the offscreen platform and end themselves after their
// first frame (host/first_frame.h); a launch's time runs from just before the launch to that frame.
// Goal: pellmoor within 2x of the bare window. The time of the fixed reference workload, taken in the
// same run, lets figures from machines of different speed be compared.
#include "../support/reference_workload.h"
#include "core/store/box_store.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/screen_time/domain/app_usage_record.h"
#include "features/screen_time/domain/sleep_record.h"
#include "features/timer/domain/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace pm;
using namespace pm::store;

namespace {

constexpr int kSessions = 20'000;
constexpr int kNights = 1'000;
constexpr int kUsageRecords = 5'000;
constexpr int kLaunches = 16;

const QStringList kApps = {QStringLiteral("firefox"), QStringLiteral("code"),
                           QStringLiteral("org.gnome.Nautilus"), QStringLiteral("slack"),
                           QStringLiteral("spotify")};

// Written the way the app keeps them: each box through its record type's adapter.
void writeRecords(const QString& appDataDir) {
  BoxStore store;
  store.init(appDataDir);
  store.registerAdapter<Session>();
  store.registerAdapter<SleepRecord>();
  store.registerAdapter<AppUsageRecord>();
  const QDateTime now = QDateTime::currentDateTime();

  std::vector<std::pair<BoxKey, Session>> sessions;
  for (int i = 0; i < kSessions; ++i) {
    Session s;
    s.id = QStringLiteral("s%1").arg(i, 14, 10, QLatin1Char('0'));
    s.durationSeconds = 600 + (i * 37) % 5400;
    s.completedAt = now.addSecs(-qint64(i) * 6'300);  // about four years back
    s.mode = i % 3 == 0 ? QStringLiteral("chrono") : QStringLiteral("pomodoro");
    s.syncedToServer = true;
    s.topicId = QStringLiteral("t%1").arg(i % 40, 14, 10, QLatin1Char('0'));
    if (i % 10 == 0) {
      s.category = QStringLiteral("sport");
      s.sportType = QStringLiteral("running");
    }
    sessions.emplace_back(s.id, s);
  }
  store.openBox<Session>(QStringLiteral("sessions"))->putAll(sessions);

  std::vector<std::pair<BoxKey, SleepRecord>> nights;
  for (int i = 0; i < kNights; ++i) {
    const QDate day = now.date().addDays(-i);
    SleepRecord r;
    r.id = QStringLiteral("n%1").arg(i, 14, 10, QLatin1Char('0'));
    r.date = LarchwellDateUtils::dateKey(day);
    r.bedtime = QDateTime(day.addDays(-1), QTime(23, 10 + i % 40));
    r.wakeTime = QDateTime(day, QTime(7, i % 50));
    r.source = QStringLiteral("auto:screen");
    r.syncedToServer = true;
    nights.emplace_back(r.id, r);
  }
  store.openBox<SleepRecord>(QStringLiteral("sleep_records"))->putAll(nights);

  std::vector<std::pair<BoxKey, AppUsageRecord>> usage;
  for (int i = 0; i < kUsageRecords; ++i) {
    AppUsageRecord r;
    r.date = LarchwellDateUtils::dateKey(now.date().addDays(-(i / kApps.size())));
    r.bundleId = kApps[i % kApps.size()];
    r.appName = r.bundleId;
    r.seconds = 60.0 * (5 + i % 180);
    usage.emplace_back(r.date + QLatin1Char('|') + r.bundleId, r);
  }
  store.openBox<AppUsageRecord>(QStringLiteral("app_usage"))->putAll(usage);
  store.closeAll();
}

struct Launch {
  double ms = 0;
  double rssMiB = 0;   // resident at the first frame
  double peakMiB = 0;  // highest resident until then
};

// Pairs of the CPUs this process may run on, each CPU in one pair (a lone CPU when there is one).
std::vector<cpu_set_t> cpuPairs() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {allowed};
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  std::vector<cpu_set_t> pairs;
  for (std::size_t i = 0; i < cpus.size(); i += 2) {
    cpu_set_t pair;
    CPU_ZERO(&pair);
    CPU_SET(cpus[i], &pair);
    CPU_SET(cpus[(i + 1) % cpus.size()], &pair);
    pairs.push_back(pair);
  }
  return pairs;
}

std::optional<Launch> launch(const QString& program, const QProcessEnvironment& environment,
                             const cpu_set_t& cpus) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setChildProcessModifier([cpus] { sched_setaffinity(0, sizeof cpus, &cpus); });
  process.setProgram(program);
  process.setStandardErrorFile(QProcess::nullDevice());
  const auto start = std::chrono::steady_clock::now();
  process.start();
  if (!process.waitForFinished(60'000)) {
    process.kill();
    process.waitForFinished();
    std::fprintf(stderr, "%s: no first frame within 60 s\n", qPrintable(program));
    return std::nullopt;
  }
  // "first-frame <steady-clock ns> <VmRSS kB> <VmHWM kB> <central widget>"
  const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
  if (fields.size() != 5 || fields[0] != "first-frame" || fields[4] == "startupFailure") {
    std::fprintf(stderr, "%s: no first frame (exit status %d)\n", qPrintable(program), process.exitCode());
    return std::nullopt;
  }
  const qint64 frameNs = fields[1].toLongLong();
  const qint64 startNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
  return Launch{(frameNs - startNs) / 1e6, fields[2].toDouble() / 1024, fields[3].toDouble() / 1024};
}

template <typename F>
double median(const std::vector<Launch>& launches, F field) {
  std::vector<double> values;
  for (const Launch& l : launches) values.push_back(field(l));
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir root;
  if (!root.isValid()) return 1;

  // The programs find the store under XDG_DATA_HOME, as the app does; nothing of the user's is touched.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString dir = root.filePath(QString::fromLatin1(name).toLower());
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QString::fromLatin1(name), dir);
    qputenv(name, dir.toLocal8Bit());
  }
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // Without a display the activity tracker the app starts exits at once instead of staying behind.
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("PELLMOOR_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));

  QCoreApplication::setApplicationName(QStringLiteral("pellmoor"));
  const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(appData);
  writeRecords(appData);

  const QString app = QStringLiteral(PELLMOOR_PROGRAM);
  const QString bare = QStringLiteral(BARE_WINDOW_PROGRAM);
  // One untimed launch each: fills the file cache, and the app's first start migrates the store.
  const std::vector<cpu_set_t> pairs = cpuPairs();
  if (!launch(app, environment, pairs[0]) || !launch(bare, environment, pairs[0])) return 1;
  std::vector<Launch> appLaunches, bareLaunches;
  for (int i = 0; i < kLaunches; ++i) {
    const cpu_set_t& cpus = pairs[i % pairs.size()];
    const auto a = launch(app, environment, cpus);
    const auto b = launch(bare, environment, cpus);
    if (!a || !b) return 1;
    appLaunches.push_back(*a);
    bareLaunches.push_back(*b);
  }

  const auto ms = [](const Launch& l) { return l.ms; };
  const auto rss = [](const Launch& l) { return l.rssMiB; };
  const auto peak = [](const Launch& l) { return l.peakMiB; };
  std::printf(
      "start-up to the first painted frame, median of %d launches each (offscreen; each pair of\n"
      "launches on the same two CPUs, %zu pairs of CPUs in turn)\n",
      kLaunches, pairs.size());
  std::printf("  %-54s %8s %10s %10s\n", "", "ms", "RSS MiB", "peak MiB");
  std::printf("  %-54s %8.1f %10.1f %10.1f\n", "bare Qt Widgets window", median(bareLaunches, ms),
              median(bareLaunches, rss), median(bareLaunches, peak));
  std::printf("  %-54s %8.1f %10.1f %10.1f\n", "pellmoor, 20,000 sessions, 1,000 nights, 5,000 usage",
              median(appLaunches, ms), median(appLaunches, rss), median(appLaunches, peak));
  const double ratio = median(appLaunches, ms) / median(bareLaunches, ms);
  std::printf("  ratio %.2f (goal 2.00 or less: %s)\n", ratio, ratio <= 2.0 ? "met" : "missed");
  std::printf("  reference workload (sorting a million seeded integers) %.1f ms\n",
              bench::referenceWorkloadMs());
  return 0;
}
