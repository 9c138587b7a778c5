#pragma once

#include "core/async/task.h"

#include <QList>
#include <QString>

namespace pm {

// One span of an application in front, in seconds since the epoch.
struct UsageSegment {
  QString bundleId;
  double start = 0;
  double end = 0;
  bool operator==(const UsageSegment&) const = default;
};

// A span in which the user was active, in seconds since the epoch.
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
  // The segments of a day key. Entries that are not [text, number, number] are skipped; any failure is
  // logged and gives an empty list.
  static Task<QList<UsageSegment>> getSegments(QString date);
  // The activity spans of a day key. Entries that are not [number, number] are skipped; any failure is
  // logged and gives an empty list.
  static Task<QList<ActivitySpan>> getActivity(QString date);
};

}  // namespace pm
