#pragma once

#include "features/group/domain/group_records.h"

#include <QString>

#include <vector>

// The group progress bar as values: which member fills how much, who met the goal, where the segments
// and bubbles go and who is listed as behind. The widget only paints and places what these give.
namespace pm {

struct StackedBarModel {
  qint64 perMember = 0;                // P, seconds
  std::vector<MemberProgress> sorted;  // by value, largest first, when P > 0
  std::vector<qint64> values;          // v of each sorted member, seconds
  std::vector<double> fractions;       // v / (n × P), 0..1; all 0 when that is not above 0
  std::vector<bool> met;               // screen time: 1 s up to the limit; the others: at least P
};

StackedBarModel stackedBarModel(GroupRuleKind kind, const std::vector<MemberProgress>& members,
                                int targetMinutes);

// The opacity of segment i of n: 1 for a member who met the goal, else falling from 1 to 0.5 by rank.
double segmentOpacity(int index, int count, bool met);

// Segment widths at entry value t; a segment under 1 pixel takes no room (width 0).
std::vector<double> segmentWidths(const std::vector<double>& fractions, double barWidth, double t);
// The centres of the white separators: the shared edge of two neighbouring drawn segments.
std::vector<double> separatorCentres(const std::vector<double>& widths);

struct BarHover {
  enum class Kind { none, member, remainder };
  Kind kind = Kind::none;
  int index = -1;
  bool operator==(const BarHover&) const = default;
  static BarHover member(int i) { return {Kind::member, i}; }
  static BarHover remainder() { return {Kind::remainder, -1}; }
};
// The hit at x (from the bar's left edge) with the segments at their full widths.
BarHover barHoverAt(const std::vector<double>& fractions, double barWidth, double x);

// The horizontal centre of member i's bubble, and of the remainder's.
double memberAnchor(const std::vector<double>& fractions, int index, double barWidth);
double remainderAnchor(const std::vector<double>& fractions, double barWidth);
// A bubble's left edge from the bar's left edge: centred on the anchor, kept within 0..window − bubble.
double bubbleLeft(double anchor, double bubbleWidth, double windowWidth);

// v / P as a whole percentage, halves away from zero, 0..999; 0 without a target.
int memberPercent(qint64 value, qint64 perMember);

// Who the remainder bubble lists: for a goal the members who have not met it, lowest value first, with
// the time the group still lacks; for the screen-time limit the members over it, farthest first, with
// their time over it. Indexes are into the sorted list.
struct RemainderList {
  std::vector<int> indexes;
  qint64 seconds = 0;  // to go, or over the limit
  QString headline;    // "1h 5m to go · 3 behind" / "25m over · 2 over the limit"
  int more = 0;        // listed beyond the first kMaxRows
  QString moreLine;    // "+2 more behind" / "+2 more over the limit"; empty when none
  static constexpr int kMaxRows = 4;
};
// Empty indexes: no bubble.
RemainderList remainderList(GroupRuleKind kind, const StackedBarModel& model);

}  // namespace pm
