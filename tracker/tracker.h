#pragma once

#include "tracker/clock.h"
#include "tracker/daily_files.h"
#include "tracker/sources.h"

#include <optional>
#include <set>
#include <string>

namespace pm::tracker {

// The tracker's state and its four handlers. The run loop calls the handlers one at a time; tests call them
// directly with a manual clock and doubles for the sources.
class Tracker {
 public:
  static constexpr double kSegmentMergeGap = 60.0;
  static constexpr double kIdleThreshold = 300.0;
  static constexpr double kActivityMergeGap = 600.0;
  static constexpr double kTabSampleInterval = 5.0;
  static constexpr double kFlushInterval = 30.0;
  // More than this since the previous tick means the process or the machine was asleep.
  static constexpr double kSuspendGap = 90.0;

  Tracker(Clock& clock, IdleSource& idle, FrontmostSource& frontmost, BrowserSource& browser, const DailyFiles& files);

  // Start-up: loads today's files, keys the frontmost application, starts the first stretch now.
  void start();

  void flushTick();   // every 30 seconds
  void tabPoll();     // every 5 seconds
  void activation();  // the frontmost application changed
  void terminate();   // SIGTERM / SIGINT: last stretch and files of the current day; the caller then exits

  // The key for an application identifier: none when there is no identifier or it is excluded; the identifier,
  // "#" and the front tab's host for a browser that gives one; else the identifier alone.
  std::optional<std::string> applicationKey(const std::optional<std::string>& appId);
  // The front tab's host without a leading "www.", or none.
  std::optional<std::string> browserActiveDomain(const std::string& appId);

  const std::string& currentDay() const { return _currentDay; }
  const UsageMap& usageData() const { return _usageData; }
  const Rows& activityIntervals() const { return _activityIntervals; }
  const Rows& segmentSpans() const { return _segmentSpans; }
  const std::optional<std::string>& activeBundle() const { return _activeBundle; }
  double lastSwitch() const { return _lastSwitch; }
  const std::set<std::string>& appleEventsDenied() const { return _appleEventsDenied; }
  static const std::set<std::string>& excludedApps();

 private:
  bool userActive();
  void rollDayIfNeeded();
  void flushCurrentApp();
  void recordSegment(const std::string& key, double start, double end);
  void recordActivity();
  void saveAll();
  void loadDay();

  Clock& _clock;
  IdleSource& _idle;
  FrontmostSource& _frontmost;
  BrowserSource& _browser;
  const DailyFiles& _files;

  std::set<std::string> _appleEventsDenied;
  std::string _currentDay;
  UsageMap _usageData;
  Rows _activityIntervals = Rows::array();
  Rows _segmentSpans = Rows::array();
  std::optional<std::string> _activeBundle;
  double _lastSwitch = 0;
  double _lastTick = 0;  // the last time the process was seen awake: tick, activation, flush or start-up
};

}  // namespace pm::tracker
