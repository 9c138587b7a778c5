#include "tracker/tracker.h"

#include "tracker/address.h"

#include <algorithm>

namespace pm::tracker {

Tracker::Tracker(Clock& clock, IdleSource& idle, FrontmostSource& frontmost, BrowserSource& browser,
                 const DailyFiles& files)
    : _clock(clock), _idle(idle), _frontmost(frontmost), _browser(browser), _files(files) {}

const std::set<std::string>& Tracker::excludedApps() {
  static const std::set<std::string> excluded{kLoginWindowId};
  return excluded;
}

void Tracker::start() {
  _currentDay = dayKey(_clock.now());
  loadDay();
  _activeBundle = applicationKey(_frontmost.frontmostAppId());
  _lastSwitch = _clock.now();
  _lastTick = _lastSwitch;
}

bool Tracker::userActive() { return _idle.secondsSinceLastInput() < kIdleThreshold; }

std::optional<std::string> Tracker::applicationKey(const std::optional<std::string>& appId) {
  if (!appId || appId->empty()) return std::nullopt;
  if (excludedApps().count(*appId)) return std::nullopt;
  if (auto host = browserActiveDomain(*appId)) return *appId + "#" + *host;
  return *appId;
}

std::optional<std::string> Tracker::browserActiveDomain(const std::string& appId) {
  if (!_browser.knowsApp(appId) || _appleEventsDenied.count(appId)) return std::nullopt;
  TabAnswer answer = _browser.frontTabAddress(appId);
  if (answer.status == TabAnswer::Status::Denied) {
    _appleEventsDenied.insert(appId);
    return std::nullopt;
  }
  if (answer.status != TabAnswer::Status::Ok || !answer.address) return std::nullopt;
  auto host = hostOfAddress(*answer.address);
  if (!host || host->empty()) return std::nullopt;
  if (host->starts_with("www.")) host->erase(0, 4);
  return toUtf8(*host);
}

void Tracker::flushCurrentApp() {
  if (!_activeBundle) return;
  const double now = _clock.now();
  // After a sleep only the stretch up to one tick past the last tick counts; the rest is not screen time.
  const double end = now - _lastTick > kSuspendGap ? std::min(now, _lastTick + kFlushInterval) : now;
  // A clock set back never takes time away.
  const double elapsed = std::max(0.0, end - _lastSwitch);
  _usageData[*_activeBundle] += elapsed;
  if (userActive()) recordSegment(*_activeBundle, _lastSwitch, end);
  _lastSwitch = now;
  _lastTick = now;  // the sleep, if any, is dealt with
}

void Tracker::recordSegment(const std::string& key, double start, double end) {
  if (end <= start) return;
  if (!_segmentSpans.empty()) {
    auto& last = _segmentSpans.back();
    if (last.is_array() && last.size() >= 3 && last[0].is_string() && last[2].is_number() &&
        last[0].get_ref<const std::string&>() == key) {
      const double lastEnd = last[2].get<double>();
      if (start - lastEnd <= kSegmentMergeGap) {
        // A clock set back must not shorten what is already recorded.
        if (end > lastEnd) last[2] = end;
        return;
      }
    }
  }
  _segmentSpans.push_back(Rows::array({key, start, end}));
}

void Tracker::recordActivity() {
  if (!userActive()) return;
  const double t = _clock.now();
  if (!_activityIntervals.empty()) {
    auto& last = _activityIntervals.back();
    if (last.is_array() && last.size() >= 2 && last[1].is_number()) {
      const double lastEnd = last[1].get<double>();
      if (t - lastEnd <= kActivityMergeGap) {
        if (t > lastEnd) last[1] = t;
        return;
      }
    }
  }
  _activityIntervals.push_back(Rows::array({t, t}));
}

void Tracker::saveAll() {
  _files.save(_usageData, _currentDay);
  _files.saveActivity(_activityIntervals, _currentDay, "activity");
  _files.saveActivity(_segmentSpans, _currentDay, "segments");
}

void Tracker::loadDay() {
  DayData day = _files.load(_currentDay);
  _usageData = std::move(day.usage);
  _activityIntervals = std::move(day.activity);
  _segmentSpans = std::move(day.segments);
}

void Tracker::rollDayIfNeeded() {
  const std::string day = dayKey(_clock.now());
  if (day == _currentDay) return;
  flushCurrentApp();
  saveAll();
  _currentDay = day;
  loadDay();
  _lastSwitch = _clock.now();
}

void Tracker::flushTick() {
  rollDayIfNeeded();
  flushCurrentApp();
  _files.save(_usageData, _currentDay);
  recordActivity();
  _files.saveActivity(_activityIntervals, _currentDay, "activity");
  _files.saveActivity(_segmentSpans, _currentDay, "segments");
  _lastTick = _clock.now();
}

void Tracker::tabPoll() {
  const auto appId = _frontmost.frontmostAppId();
  if (!appId || appId->empty()) return;
  if (!_browser.knowsApp(*appId)) return;
  if (!userActive()) return;
  std::optional<std::string> key;
  if (!excludedApps().count(*appId)) {
    const auto host = browserActiveDomain(*appId);
    key = host ? *appId + "#" + *host : *appId;
  }
  if (key == _activeBundle) return;
  flushCurrentApp();
  _activeBundle = key;
}

void Tracker::activation() {
  rollDayIfNeeded();
  flushCurrentApp();
  _activeBundle = applicationKey(_frontmost.frontmostAppId());
  _lastSwitch = _clock.now();
  _lastTick = _lastSwitch;
}

void Tracker::terminate() {
  flushCurrentApp();
  saveAll();
}

}  // namespace pm::tracker
