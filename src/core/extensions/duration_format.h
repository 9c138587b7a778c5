#pragma once

#include <QString>

#include <chrono>

namespace pm::DurationFormat {

// A negative duration shows as zero.

// "H:MM:SS" from one hour up (hours unpadded), else toMMSS.
QString toDisplay(std::chrono::milliseconds duration);
// "MM:SS" of the minutes within the hour and the seconds within the minute; hours are dropped.
QString toMMSS(std::chrono::milliseconds duration);

}  // namespace pm::DurationFormat
