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

}  // namespace pm
