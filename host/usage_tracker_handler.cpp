#include "usage_tracker_handler.h"

#include "core/utils/larchwell_date_utils.h"
#include "core/utils/log.h"
#include "platform/method_channel.h"
#include "tracker_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pm::host {

namespace {

const QString kTrackerName = QStringLiteral("LarchwellTracker");

bool isExecutableFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

}  // namespace

UsageTrackerHandler::UsageTrackerHandler(Clock& clock) : _clock(clock) {}

QString UsageTrackerHandler::dataDir() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (!QDir::isAbsolutePath(base)) {  // a relative value is ignored, as the tracker does
    const QString home = QDir::homePath();
    if (!QDir::isAbsolutePath(home)) return {};
    base = home + QStringLiteral("/.local/share");
  }
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base + QStringLiteral("/com.velmont.larchwell/usage");
}

QString UsageTrackerHandler::lockPath() {
  const QString dir = dataDir();
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/tracker.lock");
}

bool UsageTrackerHandler::trackerRunning() const {
  const QString path = lockPath();
  if (path.isEmpty()) return false;
  // Never created here: no lock file means no tracker ever ran.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int result;
  do {
    result = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  const bool held = result != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // drops the probe's own lock at once
  return held;
}

QString UsageTrackerHandler::trackerLogPath() {
  return QFileInfo(defaultLogFilePath()).absolutePath() + QStringLiteral("/tracker.log");
}

QString UsageTrackerHandler::openTrackerLog() {
  const QString path = trackerLogPath();
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) return {};
  if (info.size() > kTrackerLogRotateBytes) {
    QFile::remove(path + QStringLiteral(".1"));
    QFile::rename(path, path + QStringLiteral(".1"));
  }
  // Created here, so that it is this account's alone before the tracker writes a line.
  QFile file(path);
  if (!file.open(QIODevice::Append)) return {};
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return path;
}

QString UsageTrackerHandler::trackerProgram() const {
  if (!_program.isEmpty()) return _program;
  const QString hostDir = QCoreApplication::applicationDirPath();
  for (const QString& candidate : {hostDir + QLatin1Char('/') + kTrackerName,
                                   hostDir + QStringLiteral("/../tracker/") + kTrackerName}) {
    if (isExecutableFile(candidate)) return QDir::cleanPath(candidate);
  }
  return QStandardPaths::findExecutable(kTrackerName);
}

Task<bool> UsageTrackerHandler::setup() {
  if (trackerRunning()) co_return true;
  if (!_starting) {
    const QString program = trackerProgram();
    if (program.isEmpty() || !isExecutableFile(program)) {
      logLine(QStringLiteral("[host] LarchwellTracker not found"));
      co_return false;
    }
    // Detached: the tracker outlives the app, and inherits its environment (DISPLAY, XDG_DATA_HOME), but
    // not its output: a pipe reading the app (`scripts/run | tee log`) would stay open while it runs.
    QProcess process;
    process.setProgram(program);
    process.setStandardInputFile(QProcess::nullDevice());
    const QString log = openTrackerLog();
    process.setStandardOutputFile(log.isEmpty() ? QProcess::nullDevice() : log, QIODevice::Append);
    process.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log, QIODevice::Append);
    if (!process.startDetached()) {
      logLine(QStringLiteral("[host] LarchwellTracker could not be started"));
      co_return false;
    }
  }
  // A set-up already waiting for the tracker is not repeated; both wait for the lock.
  _starting = true;
  const qint64 deadline = _clock.nowMs() + _startWait.count();
  bool running = trackerRunning();
  while (!running && _clock.nowMs() < deadline) {
    co_await _clock.delay(kStartPoll);
    running = trackerRunning();
  }
  _starting = false;
  co_return running;
}

void UsageTrackerHandler::setApplicationDataDirs(const QStringList& dataDirs) {
  _entries = std::make_unique<DesktopEntries>(dataDirs);
}

DesktopEntries& UsageTrackerHandler::entries() {
  if (!_entries) _entries = std::make_unique<DesktopEntries>();
  return *_entries;
}

QString UsageTrackerHandler::dayKeyArgument(const QVariant& arguments) const {
  const QVariant date = arguments.toMap().value(QStringLiteral("date"));
  if (!date.isValid() || date.isNull()) return LarchwellDateUtils::dateKey(_clock.now().date());
  if (date.typeId() != QMetaType::QString || !TrackerFiles::parseDayKey(date.toString()))
    throw ChannelError(QStringLiteral("bad_args"), QStringLiteral("The date is not a day key"));
  return date.toString();
}

QString UsageTrackerHandler::keyArgument(const QVariant& arguments) const {
  const QVariant key = arguments.toMap().value(QStringLiteral("bundleId"));
  if (key.typeId() != QMetaType::QString)
    throw ChannelError(QStringLiteral("bad_args"), QStringLiteral("The bundleId is not a text"));
  return key.toString();
}

Task<QVariant> UsageTrackerHandler::handle(QString method, QVariant arguments) {
  if (method == QStringLiteral("setup")) co_return QVariant(co_await setup());
  if (method == QStringLiteral("isRunning")) co_return QVariant(trackerRunning());
  if (method == QStringLiteral("getUsage")) co_return TrackerFiles(dataDir()).usage(dayKeyArgument(arguments));
  if (method == QStringLiteral("getSegments")) co_return TrackerFiles(dataDir()).segments(dayKeyArgument(arguments));
  if (method == QStringLiteral("getActivity")) co_return TrackerFiles(dataDir()).activity(dayKeyArgument(arguments));
  if (method == QStringLiteral("getAppName")) {
    const std::optional<QString> name = entries().name(keyArgument(arguments));
    co_return name ? QVariant(*name) : QVariant();
  }
  if (method == QStringLiteral("getAppIcon")) {
    const std::optional<QByteArray> png = entries().iconPng(keyArgument(arguments));
    co_return png ? QVariant(*png) : QVariant();
  }
  throw ChannelError(QStringLiteral("unimplemented"), QStringLiteral("Unknown method ") + method);
}

}  // namespace pm::host
