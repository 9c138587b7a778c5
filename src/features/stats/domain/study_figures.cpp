#include "features/stats/domain/study_figures.h"

#include "core/async/clock.h"
#include "core/domain/category_level.h"
#include "core/extensions/seconds_format.h"
#include "core/utils/larchwell_date_utils.h"
#include "features/stats/domain/local_calendar.h"

#include <algorithm>
#include <cmath>

namespace pm {

namespace {
constexpr qint64 kDayMs = 86'400'000LL;
constexpr qint64 kHourMs = 3'600'000LL;

QString dayMonth(const QDate& d) { return QString::number(d.day()) + QLatin1Char('/') + QString::number(d.month()); }
QDate mondayOf(const QDate& d) { return d.addDays(-(d.dayOfWeek() - 1)); }
QDateTime midnight(const QDate& d) { return LarchwellDateUtils::atHour(d, 0); }
int roundHalfAway(double v) { return static_cast<int>(std::llround(v)); }

// The zone table and logical days for the spans and the moment, with a margin of days either side.
// Days further than 20 years from now (a broken clock, a bad record) are left out of the figures.
struct Days {
  Days(const StudySpans& study, qint64 nowMs, int cutoffHour, qint64 marginDays = 8)
      : Days(bound(study.spans().empty() ? nowMs : std::min(study.firstMs(), nowMs), nowMs) - marginDays * kDayMs,
             bound(study.spans().empty() ? nowMs : std::max(study.lastMs(), nowMs), nowMs) + marginDays * kDayMs,
             cutoffHour) {}
  Days(qint64 fromMs, qint64 toMs, int cutoffHour)
      : calendar(fromMs, toMs), logical(calendar, calendar.date(fromMs), calendar.date(toMs), cutoffHour) {}
  static qint64 bound(qint64 ms, qint64 nowMs) {
    constexpr qint64 reach = 20 * 366 * kDayMs;
    return std::clamp(ms, nowMs - reach, nowMs + reach);
  }
  LocalCalendar calendar;
  LogicalDays logical;
};
}  // namespace

StudySpans::StudySpans(const std::vector<Session>& sessions) {
  // Local date-times are read as wall times (cheap) and turned into instants through one table of the
  // zone's offsets; a wall time that is ambiguous there is left to Qt, which knows which one it is.
  std::vector<const Session*> kept;
  std::vector<bool> wall;
  kept.reserve(sessions.size());
  _spans.reserve(sessions.size());
  qint64 lowWall = 0;
  qint64 highWall = 0;
  bool anyWall = false;
  for (const Session& s : sessions) {
    if (s.category == QLatin1String("sport") || !s.completedAt.isValid()) continue;
    StudySpan span;
    const bool local = s.completedAt.timeSpec() == Qt::LocalTime;
    if (local) {
      span.endMs = (s.completedAt.date().toJulianDay() - 2440588) * kDayMs + s.completedAt.time().msecsSinceStartOfDay();
      lowWall = anyWall ? std::min(lowWall, span.endMs) : span.endMs;
      highWall = anyWall ? std::max(highWall, span.endMs) : span.endMs;
      anyWall = true;
    } else {
      span.endMs = s.completedAt.toMSecsSinceEpoch();
    }
    span.durationSeconds = s.durationSeconds;
    span.topicId = s.topicId;
    kept.push_back(&s);
    wall.push_back(local);
    _spans.push_back(std::move(span));
  }
  if (anyWall) {
    // Ends further than 20 years from now (a broken clock, a bad record) are left to Qt as well.
    const qint64 nowMs = appClock().nowMs();
    constexpr qint64 reach = 20 * 366 * kDayMs;
    const qint64 lowest = std::max(lowWall, nowMs - reach);
    const qint64 highest = std::min(highWall, nowMs + reach);
    const LocalCalendar calendar(std::min(lowest, highest), std::max(lowest, highest));
    for (std::size_t i = 0; i < _spans.size(); ++i) {
      if (!wall[i]) continue;
      const bool inRange = _spans[i].endMs >= lowest - kDayMs && _spans[i].endMs <= highest + kDayMs;
      const auto instant = inRange ? calendar.uniqueInstant(_spans[i].endMs) : std::nullopt;
      _spans[i].endMs = instant ? *instant : kept[i]->completedAt.toMSecsSinceEpoch();
    }
  }
  bool first = true;
  for (StudySpan& span : _spans) {
    span.startMs = span.endMs - span.durationSeconds * 1000;
    const qint64 lo = std::min(span.startMs, span.endMs);
    const qint64 hi = std::max(span.startMs, span.endMs);
    _firstMs = first ? lo : std::min(_firstMs, lo);
    _lastMs = first ? hi : std::max(_lastMs, hi);
    first = false;
  }
}

UsageSummary computeUsageSummary(const StudySpans& study, int cutoffHour, const QDateTime& now) {
  UsageSummary out;
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const Days days(study, nowMs, cutoffHour);
  const int today = days.logical.indexOf(nowMs);
  std::vector<int> perDay(days.logical.count(), 0);
  std::vector<bool> touched(days.logical.count(), false);
  for (const StudySpan& span : study.spans()) {
    days.logical.slices(span.startMs, span.endMs, [&](int d, int s) {
      const int n = today - d;  // calendar days back
      if (n == 0) out.todaySeconds += s;
      if (n >= 0 && n <= 6) out.last7[6 - n] += s;
      perDay[d] += s;
      touched[d] = true;
    });
    out.totalSeconds += static_cast<int>(span.durationSeconds);
  }
  for (int d = 0; d < days.logical.count(); ++d)
    if (touched[d]) out.perDay.insert(LarchwellDateUtils::dateKey(days.logical.first().addDays(d)), perDay[d]);
  return out;
}

CategoryProgress studyProgressFrom(const CategorySettings& settings, const UsageSummary& summary) {
  if (!settings.studyEnabled) return CategoryProgress::untracked(TrackingCategory::study);
  const int target = settings.targetFor(TrackingCategory::study);
  const double t = target * 60.0;
  CategoryProgress p;
  p.category = TrackingCategory::study;
  for (const int v : summary.last7) p.history.append(t < 1 ? 0.0 : v / t);
  int streak = 0;
  int goalDays = 0;
  if (t > 0) {
    streak = LarchwellDateUtils::consecutiveStreak(summary.last7, [t](int v) { return v >= t; });
    for (const int v : summary.perDay)
      if (v >= t) ++goalDays;
  }
  p.streak = streak;
  p.level = CategoryLevel::fromXp(categoryXpFrom(goalDays, streak, summary.totalSeconds / 60));
  p.label = SecondsFormat::secondsToHourMin(summary.todaySeconds) + QStringLiteral(" / ") + SecondsFormat::toHourMin(target);
  p.progress = t > 0 ? summary.todaySeconds / t : 0.0;
  p.tracked = true;
  p.historyLabels = {QStringLiteral("6d ago"), QStringLiteral("5d ago"),    QStringLiteral("4d ago"),
                     QStringLiteral("3d ago"), QStringLiteral("2d ago"),    QStringLiteral("Yesterday"),
                     QStringLiteral("Today")};
  return p;
}

StudyStats computeStudyStats(const std::vector<Session>& sessions, int cutoffHour) {
  return computeStudyStats(StudySpans(sessions), cutoffHour, appClock().now());
}

StudyStats computeStudyStats(const StudySpans& study, int cutoffHour, const QDateTime& now) {
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const Days days(study, nowMs, cutoffHour, 40);
  const int today = days.logical.indexOf(nowMs);
  const int windowStart = today - 29;
  const int weekStart = days.logical.first().daysTo(mondayOf(days.calendar.date(nowMs)));
  const qint64 earliest = days.logical.startOf(std::max(0, std::min(windowStart, weekStart)));

  StudyStats out;
  std::vector<int> perDay(30, 0);
  std::vector<bool> touched(30, false);
  std::vector<int> order;  // days in the order first touched
  qint64 windowTotal = 0;
  bool any = false;
  for (const StudySpan& span : study.spans()) {
    if (span.durationSeconds < 1) continue;
    any = true;
    if (span.endMs <= earliest) continue;
    bool touches = false;
    days.logical.slices(span.startMs, span.endMs, [&](int d, int s) {
      if (d >= weekStart) out.weekSeconds += s;
      if (d >= windowStart && d <= today) {
        windowTotal += s;
        const int i = d - windowStart;
        if (!touched[i]) {
          touched[i] = true;
          order.push_back(i);
        }
        perDay[i] += s;
        touches = true;
      }
    });
    if (touches) ++out.sessionCount;
  }
  if (!any) return StudyStats{};

  int best = -1;
  for (const int i : order) {
    if (best < 0 || perDay[i] > perDay[best]) best = i;
  }
  if (best >= 0) {
    out.bestDay = midnight(days.logical.first().addDays(windowStart + best));
    out.bestDaySeconds = perDay[best];
  }
  for (int i = 29; i >= 0 && touched[i]; --i) ++out.streak;
  const int activeDays = static_cast<int>(order.size());
  out.avgPerActiveDay = activeDays ? roundHalfAway(double(windowTotal) / activeDays) : 0;
  out.avgPerSession = out.sessionCount ? roundHalfAway(double(windowTotal) / out.sessionCount) : 0;
  return out;
}

namespace {

void add(StudyBin& bin, const std::optional<QString>& topic, int seconds) { bin.secondsByTopic[topic] += seconds; }

StudyBreakdown weekBreakdown(const StudySpans& study, int cutoffHour, qint64 nowMs) {
  const Days days(study, nowMs, cutoffHour, 90);
  const QDate thisWeek = mondayOf(days.calendar.date(nowMs));
  const QDate oldest = thisWeek.addDays(-77);
  StudyBreakdown out;
  out.title = QStringLiteral("Last 12 weeks");
  for (int n = 11; n >= 0; --n) {
    const QDate start = thisWeek.addDays(-7 * n);
    StudyBin bin;
    bin.shortLabel = dayMonth(start);
    bin.label = dayMonth(start) + QStringLiteral(" - ") + dayMonth(start.addDays(6));
    bin.isCurrent = n == 0;
    bin.start = midnight(start);
    out.bins.append(bin);
  }
  const int firstIndex = days.logical.first().daysTo(oldest);
  const qint64 from = days.logical.startOf(std::max(0, firstIndex));
  for (const StudySpan& span : study.spans()) {
    if (span.endMs <= from) continue;
    days.logical.slices(span.startMs, span.endMs, [&](int d, int s) {
      const qint64 since = d - firstIndex;  // days after the oldest bar's Monday
      if (since < 0 || since >= 84) return;
      add(out.bins[static_cast<int>(since / 7)], span.topicId, s);
    });
  }
  return out;
}

StudyBreakdown dayBreakdown(const StudySpans& study, const std::optional<QDate>& anchor, int cutoffHour, qint64 nowMs) {
  const Days days(study, nowMs, cutoffHour, 8);
  const QDate today = days.logical.first().addDays(days.logical.indexOf(nowMs));
  QDate first;
  StudyBreakdown out;
  if (anchor) {
    first = mondayOf(*anchor);
    out.title = QStringLiteral("Week of ") + dayMonth(first) + QStringLiteral(" - ") + dayMonth(first.addDays(6));
  } else {
    first = today.addDays(-6);
    out.title = QStringLiteral("Last 7 days");
  }
  static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int i = 0; i < 7; ++i) {
    const QDate day = first.addDays(i);
    StudyBin bin;
    bin.shortLabel = QString::fromLatin1(names[day.dayOfWeek() - 1]);
    bin.label = dayMonth(day);
    bin.isCurrent = day == today;
    bin.start = midnight(day);
    out.bins.append(bin);
  }
  // The anchored week may lie outside the spans' range: use logical days of its own.
  const LogicalDays week(days.calendar, first, first.addDays(6), cutoffHour);
  const qint64 from = week.startOf(0);
  const qint64 to = week.startOf(7);
  for (const StudySpan& span : study.spans()) {
    if (span.endMs <= from || span.startMs >= to) continue;
    week.slices(span.startMs, span.endMs, [&](int d, int s) { add(out.bins[d], span.topicId, s); });
  }
  return out;
}

// Walks [startMs, endMs) clock hour by clock hour: f(local hour of the piece's start, whole seconds).
template <typename F>
void walkHours(const LocalCalendar& calendar, qint64 startMs, qint64 endMs, F&& f) {
  qint64 cursor = startMs;
  while (cursor < endMs) {
    const qint64 pieceEnd = std::min(calendar.nextHour(cursor), endMs);
    f(calendar.hour(cursor), static_cast<int>((pieceEnd - cursor) / 1000));
    cursor = pieceEnd;
  }
}

StudyBreakdown hourBreakdown(const StudySpans& study, const std::optional<QDate>& anchor, int cutoffHour,
                             qint64 nowMs) {
  const int h = std::clamp(cutoffHour, 0, 23);
  LocalCalendar nowCalendar(nowMs, nowMs);
  const LogicalDays around(nowCalendar, nowCalendar.date(nowMs).addDays(-1), nowCalendar.date(nowMs), h);
  const QDate today = around.first().addDays(around.indexOf(nowMs));
  const QDate d = anchor.value_or(today);
  const bool isToday = d == today;
  const LocalCalendar calendar(nowCalendar.instant(d, 0) - kDayMs, nowCalendar.instant(d, 0) + 3 * kDayMs);
  const qint64 from = calendar.instant(d, h * kHourMs);
  const qint64 to = calendar.instant(d.addDays(1), h * kHourMs);

  StudyBreakdown out;
  const int current = (calendar.hour(nowMs) - h + 24) % 24;
  for (int i = 0; i < 24; ++i) {
    const int c = (h + i) % 24;
    StudyBin bin;
    bin.label = hourLabel(c) + QStringLiteral(" - ") + hourLabel((c + 1) % 24);
    if (i % 6 == 0) bin.shortLabel = hourLabel(c);
    bin.isCurrent = isToday && i == current;
    out.bins.append(bin);
  }
  for (const StudySpan& span : study.spans()) {
    if (!(span.endMs > from && span.startMs < to)) continue;
    walkHours(calendar, std::max(span.startMs, from), std::min(span.endMs, to),
              [&](int hour, int s) { add(out.bins[(hour + 24 - h) % 24], span.topicId, s); });
  }
  out.title = isToday ? QStringLiteral("Hours today") : QStringLiteral("Hours on ") + dayMonth(d);
  return out;
}

}  // namespace

StudyBreakdown computeStudyBreakdown(const std::vector<Session>& sessions, const StudyView& view, int cutoffHour) {
  return computeStudyBreakdown(StudySpans(sessions), view, cutoffHour, appClock().now());
}

StudyBreakdown computeStudyBreakdown(const StudySpans& study, const StudyView& view, int cutoffHour,
                                     const QDateTime& now) {
  const qint64 nowMs = now.toMSecsSinceEpoch();
  switch (view.granularity) {
    case StudyGranularity::week:
      return weekBreakdown(study, cutoffHour, nowMs);
    case StudyGranularity::day:
      return dayBreakdown(study, view.anchor, cutoffHour, nowMs);
    case StudyGranularity::hour:
      return hourBreakdown(study, view.anchor, cutoffHour, nowMs);
  }
  return {};
}

namespace {
bool recent(const StudySpan& span, qint64 nowMs) { return span.endMs >= nowMs - 30 * kDayMs; }
}  // namespace

QList<int> hourOfDayHistogram(const std::vector<Session>& sessions) {
  return hourOfDayHistogram(StudySpans(sessions), appClock().now());
}

QList<int> hourOfDayHistogram(const StudySpans& study, const QDateTime& now) {
  const qint64 nowMs = now.toMSecsSinceEpoch();
  QList<int> bins(24, 0);
  qint64 from = nowMs - 31 * kDayMs;
  qint64 to = nowMs;
  for (const StudySpan& span : study.spans()) {
    if (!recent(span, nowMs)) continue;
    from = std::min(from, span.startMs);
    to = std::max(to, span.endMs);
  }
  const LocalCalendar calendar(from, to);
  for (const StudySpan& span : study.spans()) {
    if (!recent(span, nowMs)) continue;
    walkHours(calendar, span.startMs, span.endMs, [&](int hour, int s) { bins[hour] += s; });
  }
  return bins;
}

QList<int> dayOfWeekHistogram(const std::vector<Session>& sessions, int cutoffHour) {
  return dayOfWeekHistogram(StudySpans(sessions), cutoffHour, appClock().now());
}

QList<int> dayOfWeekHistogram(const StudySpans& study, int cutoffHour, const QDateTime& now) {
  const qint64 nowMs = now.toMSecsSinceEpoch();
  QList<int> bins(7, 0);
  const Days days(study, nowMs, cutoffHour);
  const int firstWeekday = days.logical.first().dayOfWeek() - 1;
  for (const StudySpan& span : study.spans()) {
    if (!recent(span, nowMs)) continue;
    days.logical.slices(span.startMs, span.endMs, [&](int d, int s) { bins[(firstWeekday + d) % 7] += s; });
  }
  return bins;
}

QString hourLabel(int hour) {
  if (hour == 0) return QStringLiteral("12a");
  if (hour == 12) return QStringLiteral("12p");
  if (hour > 12) return QString::number(hour - 12) + QLatin1Char('p');
  return QString::number(hour) + QLatin1Char('a');
}

}  // namespace pm
