#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pm {

// A span in whole minutes after a day's midnight. Its text form (code) is "start-end", e.g. 540-720. The
// editors keep both within the day; a code from elsewhere may go past 1,440 ("1320-1500" is 22:00 to 01:00),
// and such a window runs into the next day where it is used.
struct TimeWindow {
  static constexpr int minutesPerDay = 1440;

  int start = 0;
  int end = 0;

  QString encode() const;
  static QStringList encodeList(const QList<TimeWindow>& windows);  // keeps the given order

  // The window of a code, or none when the code is not two decimal numbers joined by one hyphen, or
  // when a number is too large to hold.
  static std::optional<TimeWindow> decode(const QString& code);
  // Valid windows whose end is after their start, sorted by start.
  static QList<TimeWindow> decodeList(const QStringList& codes);

  bool operator==(const TimeWindow&) const = default;
};

}  // namespace pm
