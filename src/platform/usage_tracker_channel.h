#pragma once

#include "core/async/task.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace pm {

// One span of an application in front, in seconds since the epoch.
struct UsageSegment {
  QString bundleId;
  double start = 0;
  double end = 0;
  bool operator==(const UsageSegment&) const = default;
};

// One span of activity, in seconds since the epoch.
struct ActivitySpan {
  double start = 0;
  double end = 0;
  bool operator==(const ActivitySpan&) const = default;
};

// The App's client of the host's usage-tracker channel.
class UsageTrackerChannel {
 public:
  // Asks the host to set the usage tracker up: true when it did; an empty answer is false. A failure of
  // the channel call reaches the caller.
  static Task<bool> setup();
  // Whether the tracker runs; an empty answer is false; a failure reaches the caller.
  static Task<bool> isRunning();
  // Today's seconds per application key. Entries whose value is not a number are dropped; a failure or
  // an answer that is not a map is logged and gives an empty map.
  static Task<QMap<QString, double>> getUsage();
  // The segments of a day key (today when empty). Entries that are not [text, number, number] are
  // skipped; any failure is logged and gives an empty list.
  static Task<QList<UsageSegment>> getSegments(QString date);
  // The activity spans of a day key. Entries that are not [number, number] are skipped; any failure is
  // logged and gives an empty list.
  static Task<QList<ActivitySpan>> getActivity(QString date);
  // The display name of an application key, or none; a failure reaches the caller.
  static Task<std::optional<QString>> getAppName(QString bundleId);
  // The icon image bytes of an application key, or none; a failure reaches the caller.
  static Task<std::optional<QByteArray>> getAppIcon(QString bundleId);
};

}  // namespace pm
