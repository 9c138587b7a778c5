#include "features/group/data/member_progress_builder.h"

#include "core/utils/json_read.h"
#include "core/utils/larchwell_date_utils.h"

#include <cmath>

namespace pm {

namespace {

QString utcIso(const QDateTime& moment) {
  return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

int roundedInt(const Json* value) {
  if (!value) return 0;
  const auto n = json_read::number(*value);
  if (!n || !std::isfinite(*n)) return 0;
  const double r = std::round(*n);  // halves away from zero
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

std::optional<QDateTime> startOf(const Json& record) {
  const auto text = json_read::text(record, "started_at");
  return text ? parseIsoInstant(*text, false) : std::nullopt;
}

qint64 durationOf(const Json& record) {
  const Json* value = json_read::field(record, "duration");
  if (!value) return 0;
  const auto n = json_read::number(*value);
  if (!n || !std::isfinite(*n) || *n <= 0) return 0;
  return static_cast<qint64>(std::min(*n, 1e12));
}

}  // namespace

MemberProgressBuilder::MemberProgressBuilder(GroupMember member, const QDateTime& now)
    : _now(now.toLocalTime()) {
  _p.member = std::move(member);
  _today = _now.date();
  _start7 = _today.addDays(-6);
  for (int i = 0; i < 4; ++i)
    _weekStarts[std::size_t(i)] =
        LarchwellDateUtils::startOfWeek(LarchwellDateUtils::addCalendarDays(_now, -(3 - i) * 7));
}

QString MemberProgressBuilder::studySinceUtc() const {
  return utcIso(QDateTime(_start7.addDays(-1), QTime(0, 0), Qt::LocalTime));
}

QString MemberProgressBuilder::sportSinceUtc() const { return utcIso(_weekStarts[0]); }

QString MemberProgressBuilder::sinceDateKey() const { return LarchwellDateUtils::dateKey(_start7); }

void MemberProgressBuilder::applyStats(const std::vector<Json>& records) {
  if (records.empty()) return;
  const Json& r = records.front();
  _p.xpByCategory[TrackingCategory::study] = roundedInt(json_read::field(r, "study_xp"));
  _p.xpByCategory[TrackingCategory::sleep] = roundedInt(json_read::field(r, "sleep_xp"));
  _p.xpByCategory[TrackingCategory::sport] = roundedInt(json_read::field(r, "sport_xp"));
  _p.xpByCategory[TrackingCategory::screenTime] = roundedInt(json_read::field(r, "screen_time_xp"));
  const auto hour = json_read::number(r, "day_cutoff_hour");
  const double h = hour && std::isfinite(*hour) ? std::trunc(*hour) : 0;
  _cutoff = (h >= 1 && h <= 23) ? static_cast<int>(h) : 3;
}

void MemberProgressBuilder::addStudySessions(const std::vector<Json>& records) {
  // The eight instants at which the seven logical days begin and end, built from calendar dates once;
  // each session then only overlaps plain numbers (the same slices as daySlices, without a time-zone
  // conversion per session).
  const QDate first = LarchwellDateUtils::logicalDay(_now, _cutoff).date().addDays(-6);
  std::array<qint64, 8> bounds{};
  for (int k = 0; k < 8; ++k)
    bounds[std::size_t(k)] = LarchwellDateUtils::atHour(first.addDays(k), _cutoff).toMSecsSinceEpoch();
  for (const Json& record : records) {
    const auto start = startOf(record);
    if (!start) continue;
    const qint64 from = start->toMSecsSinceEpoch();
    const qint64 to = from + durationOf(record) * 1000;
    for (std::size_t k = 0; k < 7; ++k) {
      const qint64 lo = std::max(from, bounds[k]);
      const qint64 hi = std::min(to, bounds[k + 1]);
      if (hi <= lo) continue;
      const int seconds = static_cast<int>((hi - lo) / 1000);
      _p.studySecondsByDay[k] += seconds;
      if (k == 6) _p.studyTodaySeconds += seconds;
    }
  }
}

std::optional<int> MemberProgressBuilder::dateIndex(const Json& record, QDate* date) const {
  const auto text = json_read::text(record, "date");
  if (!text) return std::nullopt;
  const QDate d = QDate::fromString(*text, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return std::nullopt;
  if (date) *date = d;
  return static_cast<int>(std::clamp<qint64>(_start7.daysTo(d), -1, 7));
}

void MemberProgressBuilder::addSleepRecords(const std::vector<Json>& records) {
  for (const Json& record : records) {
    const auto index = dateIndex(record);
    const auto bedText = json_read::text(record, "bedtime");
    const auto wakeText = json_read::text(record, "wake_time");
    const auto bed = bedText ? parseIsoInstant(*bedText, false) : std::nullopt;
    const auto wake = wakeText ? parseIsoInstant(*wakeText, false) : std::nullopt;
    if (!index || !bed || !wake || !(*bed < *wake)) continue;
    if (*index < 0 || *index > 6) continue;
    _p.sleepMinutesByNight[std::size_t(*index)] =
        static_cast<int>(std::min<qint64>(bed->secsTo(*wake) / 60, 1 << 30));
  }
}

void MemberProgressBuilder::addSportSessions(const std::vector<Json>& records) {
  for (const Json& record : records) {
    const auto start = startOf(record);
    if (!start) continue;
    for (int i = 3; i >= 0; --i) {
      if (_weekStarts[std::size_t(i)] <= *start) {
        auto& slot = _p.sportSecondsByWeek[std::size_t(i)];
        slot = static_cast<int>(std::min<qint64>(qint64(slot) + durationOf(record), 2147483647));
        break;
      }
    }
  }
  _p.sportThisWeekSeconds = _p.sportSecondsByWeek[3];
}

void MemberProgressBuilder::addScreenTime(const std::vector<Json>& records) {
  for (const Json& record : records) {
    QDate date;
    const auto index = dateIndex(record, &date);
    if (!index) continue;
    const int total = roundedInt(json_read::field(record, "total_seconds"));
    if (*index >= 0 && *index <= 6) _p.screenTimeSecondsByDay[std::size_t(*index)] = total;
    if (date >= _today) _p.screenTimeTodaySeconds = total;
  }
}

MemberProgress MemberProgressBuilder::result() const {
  MemberProgress out = _p;
  out.sleepLastNightMinutes =
      out.sleepMinutesByNight[6] >= 1 ? out.sleepMinutesByNight[6] : out.sleepMinutesByNight[5];
  return out;
}

}  // namespace pm
