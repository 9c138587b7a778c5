#pragma once

#include "features/group/domain/group_records.h"

#include <QDate>
#include <QDateTime>

#include <vector>

namespace pm {

// Folds one member's published records into a MemberProgress. Days, weeks and day keys step calendar
// dates, so a clock change never shifts a bucket. The windows depend only on `now`; the logical days
// also on the cut-off hour of the member's statistics, so applyStats comes first.
class MemberProgressBuilder {
 public:
  MemberProgressBuilder(GroupMember member, const QDateTime& now);

  // Lower bounds of the five reads.
  QString studySinceUtc() const;  // one day before the first of the seven days, as UTC ISO-8601
  QString sportSinceUtc() const;  // Monday three weeks ago, as UTC ISO-8601
  QString sinceDateKey() const;   // the first of the seven dates

  // The first `user_stats` record: points and the day cut-off hour (3 when absent or outside 1..23).
  void applyStats(const std::vector<Json>& records);
  void addStudySessions(const std::vector<Json>& records);
  void addSleepRecords(const std::vector<Json>& records);
  void addSportSessions(const std::vector<Json>& records);
  void addScreenTime(const std::vector<Json>& records);

  int cutoffHour() const { return _cutoff; }
  // Last night: today's date, or yesterday's when today has less than a minute.
  MemberProgress result() const;

 private:
  // Index 0..6 of a "yyyy-MM-dd" date counted from the first of the seven dates; none when unreadable.
  std::optional<int> dateIndex(const Json& record, QDate* date = nullptr) const;

  MemberProgress _p;
  QDateTime _now;
  QDate _today;
  QDate _start7;
  std::array<QDateTime, 4> _weekStarts;
  int _cutoff = 3;
};

}  // namespace pm
