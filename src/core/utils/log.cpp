#include "core/utils/log.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace pm {

namespace {
LogSink& sink() {
  static LogSink s;
  return s;
}
std::unique_ptr<QFile>& logFile() {
  static std::unique_ptr<QFile> f;
  return f;
}
constexpr qint64 kRotateBytes = 1 << 20;
thread_local HeldLogLines* heldLines = nullptr;
}  // namespace

HeldLogLines::HeldLogLines() : _previous(heldLines) { heldLines = this; }
HeldLogLines::~HeldLogLines() { heldLines = _previous; }

void logLine(const QString& line) {
  if (heldLines) {
    heldLines->_lines.push_back(line);
    return;
  }
  if (sink()) sink()(line);
  qDebug().noquote() << line;
  if (auto& file = logFile()) {
    const QString stamped = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line +
                            QLatin1Char('\n');
    file->write(stamped.toUtf8());
    file->flush();
  }
}

void setLogSink(LogSink s) { sink() = std::move(s); }

bool setLogFile(const QString& path) {
  logFile().reset();
  if (path.isEmpty()) return true;
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) return false;
  if (info.exists() && info.size() > kRotateBytes) {
    QFile::remove(path + QStringLiteral(".1"));
    QFile::rename(path, path + QStringLiteral(".1"));
  }
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::Append | QIODevice::Text)) return false;
  // Error texts can name the user's topics and places: readable by this account only.
  file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QFile::setPermissions(info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  logFile() = std::move(file);
  return true;
}

QString logFilePath() { return logFile() ? logFile()->fileName() : QString(); }

QString defaultLogFilePath() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty()) state = QDir::homePath() + QStringLiteral("/.local/state");
  return state + QStringLiteral("/pellmoor/pellmoor.log");
}

}  // namespace pm
