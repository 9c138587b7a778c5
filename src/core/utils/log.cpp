#include "core/utils/log.h"

#include <QDebug>

namespace pm {

namespace {
LogSink& sink() {
  static LogSink s;
  return s;
}
}  // namespace

void logLine(const QString& line) {
  if (sink()) sink()(line);
  qDebug().noquote() << line;
}

void setLogSink(LogSink s) { sink() = std::move(s); }

}  // namespace pm
