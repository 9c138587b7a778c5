#pragma once

#include "core/constants/colors.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/group/domain/group_records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The goal detail as values: the accent, the history dots, the period shown and the ranked rows.
namespace pm {

using MemberStatusOf = std::function<std::optional<TrackingCategory>(const QString& userId)>;

// The goal's colour: for screen time the limit colour of the group's share of its limit, else the
// category colour.
Argb sectionAccent(GroupRuleKind kind, const GroupRule& goal, const std::vector<MemberProgress>& list);

HistoryUnit historyUnitOf(GroupRuleKind kind);
// The daily goals can show the last seven days' total; sport is weekly already.
bool hasWeekTotal(GroupRuleKind kind);

// The detail's view state: week-total mode and the selected bucket (none: the latest).
struct DetailPeriod {
  bool weekTotal = false;
  std::optional<int> selected;
  bool operator==(const DetailPeriod&) const = default;
};

int bucketCount(const std::vector<MemberProgress>& list, GroupRuleKind kind);
// Each bucket's group sum over the group target, 0..2; none without a target or without buckets.
std::vector<double> historyFractions(GroupRuleKind kind, const GroupRule& goal,
                                     const std::vector<MemberProgress>& list);
QStringList historyLabels(int count, GroupRuleKind kind);
QString periodLabel(GroupRuleKind kind, const DetailPeriod& period, const QStringList& labels);
// The latest bucket (today) is shown: nothing or the latest selected, and not week-total mode.
bool showsToday(GroupRuleKind kind, const DetailPeriod& period, int bucketCount);
// Which dot is ringed: none in week-total mode, else the selected bucket or the latest.
std::optional<int> ringedDot(GroupRuleKind kind, const DetailPeriod& period, int bucketCount);

qint64 memberSeconds(const MemberProgress& entry, GroupRuleKind kind, const DetailPeriod& period,
                     int bucketCount);

struct LeaderboardEntry {
  int rank = 1;
  MemberProgress entry;
  qint64 seconds = 0;
  int multiplier = 1;
  double fraction = 0;  // not clamped
  bool own = false;
  std::optional<TrackingCategory> liveStatus;  // only while today is shown
};

// Not-excluded members first, then by the period's figure: least screen time first, most of anything
// else first; ties keep the list's order.
std::vector<LeaderboardEntry> leaderboard(GroupRuleKind kind, const GroupRule& goal,
                                          const std::vector<MemberProgress>& list, const DetailPeriod& period,
                                          const MemberStatusOf& statusOf, const std::optional<QString>& me);

// "--" below one second, else hours and minutes.
QString leaderboardFigure(qint64 seconds);
// "Study", "Screen Time", "Sleep", "Sport".
QString leaderboardDotTitle(GroupRuleKind kind);
// The tapped row's profile path; none for my own row.
std::optional<QString> memberProfilePath(const GroupMember& member, const std::optional<QString>& me);

}  // namespace pm
