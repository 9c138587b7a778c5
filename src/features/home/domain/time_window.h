#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pm {

// A span within a day in whole minutes after midnight. Its text form (code) is "start-end", e.g. 540-720.
struct TimeWindow {
  static constexpr int minutesPerDay = 1440;

  int start = 0;
  int end = 0;

  QString encode() const;
  static QStringList encodeList(const QList<TimeWindow>& windows);  // keeps the given order

  // The window of a code, or none when the code is not two decimal numbers joined by one hyphen,
  // or when either number lies outside 0..1440.
  static std::optional<TimeWindow> decode(const QString& code);
  // Valid windows whose end is after their start, sorted by start.
  static QList<TimeWindow> decodeList(const QStringList& codes);

  bool operator==(const TimeWindow&) const = default;
};

}  // namespace pm
