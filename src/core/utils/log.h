#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace pm {

// Every log line of the app goes through here: one line, bracketed tag first.
// Never pass a token, an authorisation code or a body that carries one.
void logLine(const QString& line);

// While one is alive on a thread, logLine on that thread keeps its lines here instead of writing them:
// work on a worker thread collects its lines and the event loop's thread writes them (the sink and the
// file belong to that thread).
class HeldLogLines {
 public:
  HeldLogLines();
  ~HeldLogLines();
  HeldLogLines(const HeldLogLines&) = delete;
  HeldLogLines& operator=(const HeldLogLines&) = delete;
  // The lines held so far, taken out.
  std::vector<QString> take() { return std::move(_lines); }

 private:
  friend void logLine(const QString& line);
  HeldLogLines* _previous;
  std::vector<QString> _lines;
};

// Tests capture log lines; nullptr restores the debug output.
using LogSink = std::function<void(const QString&)>;
void setLogSink(LogSink sink);

// Also appends every line, with its UTC time, to this file (created with its folder; an empty path
// stops). A file above 1 MiB at opening is moved to "<path>.1" first. False when it cannot be opened.
bool setLogFile(const QString& path);
QString logFilePath();

// Where the app keeps its log: pellmoor.log in the per-user state folder.
QString defaultLogFilePath();

}  // namespace pm
