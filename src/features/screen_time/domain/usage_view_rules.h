#pragma once

#include "features/screen_time/domain/categorized_usage.h"
#include "features/screen_time/domain/usage_breakdown.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace pm {

// The views of the usage section: the first is the base period the switch shows, the last the one on
// screen. Never empty.
class UsageViewStack {
 public:
  UsageViewStack() : _views{UsageView{UsageGranularity::day, std::nullopt}} {}
  const UsageView& base() const { return _views.first(); }
  const UsageView& current() const { return _views.last(); }
  int depth() const { return int(_views.size()); }
  bool canGoBack() const { return _views.size() > 1; }
  void drillInto(const UsageView& view) { _views.append(view); }
  void back() {
    if (_views.size() > 1) _views.removeLast();
  }
  void selectBase(const UsageView& view) { _views = {view}; }
  // A tap on a history day: that day's hours alone.
  void showHoursOf(const QDate& day) { _views = {UsageView{UsageGranularity::hour, day}}; }

 private:
  QList<UsageView> _views;
};

// Where a tap on a bar leads: from a week to its days, from a day to its hours; none for a bar without a
// date (an hour).
std::optional<UsageView> usageDrillTarget(UsageGranularity shown, const UsageBin& bin);

// The dashed line of the usage chart: a target, or the average of the non-empty bars.
struct UsageReferenceLine {
  double value = 0;
  bool isTarget = false;
  QString description;
  bool operator==(const UsageReferenceLine&) const = default;
};
std::optional<UsageReferenceLine> usageReferenceLine(UsageGranularity granularity,
                                                     const QList<double>& binTotals, double targetSeconds);
// The caption under the chart: the line's description and, except for hours, "tap a bar to break it down".
QString usageChartCaption(const std::optional<UsageReferenceLine>& line, UsageGranularity granularity);

// The statistics row: total, average over the non-empty bars and the peak (the first of equal bars;
// none when every bar is empty).
struct UsageStats {
  double total = 0;
  double average = 0;
  QString averageLabel;
  std::optional<int> peak;
};
UsageStats usageStats(UsageGranularity granularity, const QList<double>& binTotals);

// Seconds as hours and minutes of the rounded minutes ("10m").
QString usageMinutesText(double seconds);
// An application's share of all usage (0 when there is none).
double usageShare(double seconds, double totalSeconds);
// "15 %".
QString usagePercentText(double share);
// The row's duration: "2min" below an hour, else "1h 5m".
QString usageEntryDuration(double seconds);
// A bar's bubble value: "No usage" below a minute.
QString usageBubbleValue(double seconds);
// The day the usage section shows for a history entry (6, or none, is today): a calendar day.
QDate usagePickedDay(const QDateTime& now, std::optional<int> selected);

}  // namespace pm
