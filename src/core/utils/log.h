#pragma once

#include <QString>

#include <functional>

namespace pm {

// Every log line of the app goes through here: one line, bracketed tag first.
// Never pass a token, an authorisation code or a body that carries one.
void logLine(const QString& line);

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
