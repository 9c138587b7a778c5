#include "features/home/application/timeline_data.h"

#include "core/utils/larchwell_date_utils.h"
#include "features/planning/domain/day_minutes.h"
#include "features/planning/domain/schedule_placer.h"
#include "features/screen_time/data/sleep_history_repository.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace pm {

namespace {

using U = LarchwellDateUtils;

constexpr Argb kStudyGreen = 0xFF4CAF50;

// Minutes from other devices may be anything; a year either way is far beyond any real plan.
int safeMinute(qint64 minute) { return int(std::clamp<qint64>(minute, -366 * 1440, 366 * 1440)); }

// An end that is not after the start makes the entry zero-length at its start.
TimelineEntry& zeroLengthIfBackwards(TimelineEntry& e) {
  if (!(e.end > e.start)) e.end = e.start;
  return e;
}

std::optional<Topic> findTopic(const TopicsById& topics, const std::optional<QString>& id) {
  if (!id || id->isEmpty()) return std::nullopt;
  const auto it = topics.constFind(*id);
  if (it == topics.constEnd()) return std::nullopt;
  return *it;
}

QString examLabel(const std::optional<Topic>& topic) {
  return (topic ? topic->name : QStringLiteral("Exam")) + QStringLiteral(" exam");
}

void sortByStart(std::vector<TimelineEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TimelineEntry& a, const TimelineEntry& b) { return a.start < b.start; });
}

// Nights by their `date`, one per date as the views show it.
QHash<QString, SleepRecord> nightsByDate(const QList<SleepRecord>& nights) {
  QHash<QString, QList<SleepRecord>> all;
  for (const SleepRecord& r : nights) all[r.date].append(r);
  QHash<QString, SleepRecord> out;
  for (auto it = all.cbegin(); it != all.cend(); ++it) out.insert(it.key(), *SleepHistoryRepository::pickNight(*it));
  return out;
}

DayPlan planOf(const TimelineRecords& records, const QDate& day) {
  return records.dayPlan ? records.dayPlan(U::dateKey(day)) : DayPlan{};
}

QDateTime midnight(const QDate& day) { return U::atHour(day, 0); }

// The local calendar date of an instant. Stored instants are mostly local times, whose date needs no
// time-zone lookup; that keeps a year of sessions cheap to sift.
QDate localDate(const QDateTime& t) { return t.timeSpec() == Qt::LocalTime ? t.date() : t.toLocalTime().date(); }

}  // namespace

TopicsById topicsById(const QList<Topic>& topics) {
  TopicsById out;
  out.reserve(topics.size());
  for (const Topic& t : topics) out.insert(t.id, t);
  return out;
}

TimelineEntry sessionToEntry(const Session& s, const TopicsById& topics, const QMap<QString, Argb>& sportColors) {
  TimelineEntry e;
  e.end = s.completedAt.toLocalTime();
  e.start = e.end.addSecs(-s.durationSeconds);
  if (s.category == QLatin1String("sport")) {
    e.category = TrackingCategory::sport;
    e.label = s.sportType;
    const auto color = sportColors.constFind(s.sportType);
    if (color != sportColors.constEnd()) e.colorOverride = *color;
    e.sessionId = s.id;
    return zeroLengthIfBackwards(e);
  }
  e.category = TrackingCategory::study;
  const std::optional<Topic> topic = findTopic(topics, s.topicId);
  if (s.mode == QLatin1String("exam")) {
    e.label = examLabel(topic);
    e.isExam = true;
  } else {
    if (topic) e.label = topic->name;
    e.sessionId = s.id;
  }
  if (topic) e.colorOverride = Argb(topic->colorValue);
  e.isAuto = s.source == QLatin1String("soft");
  return zeroLengthIfBackwards(e);
}

TimelineEntry sleepToEntry(const SleepRecord& night) {
  TimelineEntry e;
  e.category = TrackingCategory::sleep;
  e.start = night.bedtime.toLocalTime();
  e.end = night.wakeTime.toLocalTime();
  e.isAuto = night.source.startsWith(QLatin1String("auto"));
  return zeroLengthIfBackwards(e);
}

std::vector<TimelineEntry> plannedEntriesForDay(const QDate& day, const QList<ExamBlock>& exams,
                                                const QList<PlannedHours>& plans, bool hasSleepRecord,
                                                const QDateTime& now, const QList<TimeWindow>& screenTimeWindows,
                                                const CategorySettings& settings, const TopicsById& topics,
                                                const QList<TimeWindow>& workWindows) {
  std::vector<TimelineEntry> out;
  auto add = [&](TimelineEntry e) {
    e.planned = true;
    zeroLengthIfBackwards(e);
    if (e.end < now) return;
    if (e.start < now) e.start = now;
    out.push_back(std::move(e));
  };
  auto topicEntry = [&](const QString& topicId, const QDateTime& start, const QDateTime& end) {
    TimelineEntry e;
    e.category = TrackingCategory::study;
    e.start = start;
    e.end = end;
    const std::optional<Topic> topic = findTopic(topics, topicId);
    if (topic) {
      e.label = topic->name;
      e.colorOverride = Argb(topic->colorValue);
    }
    return e;
  };

  for (const ExamBlock& exam : exams) {
    TimelineEntry e = topicEntry(exam.topicId, atDayMinute(day, safeMinute(exam.startMin)),
                                 atDayMinute(day, safeMinute(exam.endMin)));
    e.label = examLabel(findTopic(topics, exam.topicId));
    e.isExam = true;
    add(std::move(e));
  }
  if (settings.focusMode() == FocusMode::blocus) {
    const QList<PlacedBlock> blocks =
        SchedulePlacer::placePeriods(midnight(day), plans, workWindows, exams, settings.planMiddayHour * 60);
    for (const PlacedBlock& b : blocks) add(topicEntry(b.topicId, b.start, b.end));
  }
  for (const TimeWindow& w : screenTimeWindows) {
    TimelineEntry e;
    e.category = TrackingCategory::screenTime;
    e.start = atDayMinute(day, w.start);
    e.end = atDayMinute(day, w.end);
    add(std::move(e));
  }
  if (settings.sleepEnabled && !hasSleepRecord) {
    const int bed = settings.sleepBedtimeHour;
    const int wake = settings.sleepWakeHour;
    TimelineEntry e;
    e.category = TrackingCategory::sleep;
    e.start = U::atHour(day, bed);
    e.end = U::atHour(bed < wake ? day : day.addDays(1), wake);
    add(std::move(e));
  }
  return out;
}

QHash<QString, std::vector<Session>> bucketSessionsByDay(const std::vector<Session>& sessions) {
  QHash<QString, std::vector<Session>> out;
  for (const Session& s : sessions) {
    const QDateTime start = s.completedAt.toLocalTime().addSecs(-s.durationSeconds);
    out[U::dateKey(start)].push_back(s);
  }
  return out;
}

std::vector<TimelineEntry> todayTimelineEntries(const QDateTime& now, const TimelineRecords& records) {
  const QDate today = now.toLocalTime().date();
  const CategorySettings& settings = records.settings;

  // Ends from the midnight two dates back up to the next midnight: ends whose local date is one of
  // those three dates.
  std::vector<TimelineEntry> out;
  for (const Session& s : records.sessions) {
    const QDate end = localDate(s.completedAt);
    if (end >= today.addDays(-2) && end <= today) out.push_back(sessionToEntry(s, records.topics, settings.sportColors));
  }
  // Today's night as the sleep repository gives it (the first of today's date in store order), so the
  // strip and the sleep views show the same night.
  const QString todayKey = U::dateKey(today);
  std::optional<SleepRecord> tonight;
  QSet<QString> wakeDays;
  for (const SleepRecord& r : records.nights) {
    if (!tonight && r.date == todayKey) tonight = r;
    wakeDays.insert(U::dateKey(r.wakeTime.toLocalTime()));
  }
  if (tonight) out.push_back(sleepToEntry(*tonight));

  const QList<TimeWindow> work = TimeWindow::decodeList(settings.workWindows);
  const QList<TimeWindow> screen = TimeWindow::decodeList(settings.screenTimeWindows);
  for (int i = 0; i < 3; ++i) {
    const QDate day = today.addDays(i);
    const DayPlan plan = planOf(records, day);
    const bool recorded = wakeDays.contains(U::dateKey(day.addDays(1)));
    for (TimelineEntry& e :
         plannedEntriesForDay(day, plan.exams, plan.plans, recorded, now, screen, settings, records.topics, work))
      out.push_back(std::move(e));
  }
  sortByStart(out);
  return out;
}

QList<QDate> weekTimelineDays(const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  QList<QDate> days;
  for (int k = 0; k < 29; ++k) days.append(today.addDays(k - 14));
  return days;
}

EntryColumns weekTimelineColumns(const QDateTime& now, const TimelineRecords& records) {
  const QDate today = now.toLocalTime().date();
  const QList<QDate> days = weekTimelineDays(now);
  const CategorySettings& settings = records.settings;

  // Only sessions that may start within the columns are bucketed: a cheap test on the end's date and
  // the whole days of the duration first (a day of slack either way), so a year of sessions costs little.
  const qint64 first = days.front().toJulianDay();
  const qint64 last = days.back().toJulianDay();
  std::vector<Session> near;
  for (const Session& s : records.sessions) {
    const qint64 end = localDate(s.completedAt).toJulianDay();
    const qint64 back = std::clamp<qint64>(s.durationSeconds, 0, qint64(1) << 40) / 86'400 + 1;
    const qint64 ahead = std::clamp<qint64>(-s.durationSeconds, 0, qint64(1) << 40) / 86'400 + 1;
    if (end + ahead >= first && end - back <= last) near.push_back(s);
  }
  const QHash<QString, std::vector<Session>> byDay = bucketSessionsByDay(near);
  const QHash<QString, SleepRecord> nights = nightsByDate(records.nights);
  const QList<TimeWindow> work = TimeWindow::decodeList(settings.workWindows);
  const QList<TimeWindow> screen = TimeWindow::decodeList(settings.screenTimeWindows);

  EntryColumns columns;
  columns.reserve(days.size());
  for (const QDate& d : days) {
    std::vector<TimelineEntry> column;
    const QString key = U::dateKey(d);
    if (const auto it = byDay.constFind(key); it != byDay.constEnd())
      for (const Session& s : *it) column.push_back(sessionToEntry(s, records.topics, settings.sportColors));
    if (d <= today)
      if (const auto it = nights.constFind(key); it != nights.constEnd()) column.push_back(sleepToEntry(*it));
    if (d >= today) {
      const DayPlan plan = planOf(records, d);
      const bool recorded = nights.contains(U::dateKey(d.addDays(1)));
      for (TimelineEntry& e :
           plannedEntriesForDay(d, plan.exams, plan.plans, recorded, now, screen, settings, records.topics, work))
        column.push_back(std::move(e));
    }
    if (settings.sleepEnabled && d == today && !nights.contains(key)) {
      const int bed = settings.sleepBedtimeHour;
      const int wake = settings.sleepWakeHour;
      TimelineEntry e;
      e.category = TrackingCategory::sleep;
      e.planned = true;
      e.start = U::atHour(bed < wake ? d : d.addDays(-1), bed);
      e.end = U::atHour(d, wake);
      column.push_back(e);
    }
    sortByStart(column);
    columns.push_back(std::move(column));
  }
  return columns;
}

std::optional<PlannedWork> nextPlannedWork(const QDateTime& now, const DayPlan& today, const CategorySettings& settings,
                                           const TopicsById& topics) {
  struct Candidate {
    QDateTime start;
    QDateTime end;
    QString topicId;
    bool exam;
  };
  const QDate day = now.toLocalTime().date();
  std::vector<Candidate> candidates;
  for (const PlacedBlock& b : SchedulePlacer::placePeriods(midnight(day), today.plans,
                                                           TimeWindow::decodeList(settings.workWindows), today.exams,
                                                           settings.planMiddayHour * 60))
    candidates.push_back({b.start, b.end, b.topicId, false});
  for (const ExamBlock& x : today.exams)
    candidates.push_back(
        {atDayMinute(day, safeMinute(x.startMin)), atDayMinute(day, safeMinute(x.endMin)), x.topicId, true});
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
  const auto next =
      std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.end > now; });
  if (next == candidates.end()) return std::nullopt;
  const std::optional<Topic> topic = findTopic(topics, next->topicId);
  PlannedWork work;
  if (next->exam)
    work.label = ((topic ? topic->name : QString()) + QStringLiteral(" exam")).trimmed();
  else
    work.label = topic ? topic->name : QStringLiteral("Study");
  work.color = topic ? Argb(topic->colorValue) : kStudyGreen;
  work.start = next->start;
  work.end = next->end;
  return work;
}

EntryColumns resolveOvernightSleep(const QList<QDate>& days, const EntryColumns& columns, int shiftHour) {
  EntryColumns out = columns;
  const int n = int(std::min<qsizetype>(days.size(), qsizetype(out.size())));
  auto crosses = [](const TimelineEntry& e) { return e.start.date() != e.end.date(); };
  for (int c = 0; c < n; ++c) {
    for (int i = int(out[c].size()) - 1; i >= 0; --i) {
      const TimelineEntry e = out[c][i];
      if (e.category != TrackingCategory::sleep || !crosses(e)) continue;
      const bool startsHere = e.start.date() == days[c];
      if (shiftHour != 0) {
        if (!startsHere) continue;
        out[c].erase(out[c].begin() + i);
        if (c + 1 >= n) continue;
        const auto& next = out[c + 1];
        const bool nextHasNight = std::any_of(next.begin(), next.end(), [](const TimelineEntry& x) {
          return x.category == TrackingCategory::sleep && !x.planned;
        });
        if (!nextHasNight) out[c + 1].push_back(e);
        continue;
      }
      const QDateTime m = midnight(e.end.date());
      TimelineEntry head = e;
      head.end = m;
      TimelineEntry tail = e;
      tail.start = m;
      if (startsHere) {
        out[c][i] = head;
        if (c + 1 < n) out[c + 1].push_back(tail);
      } else {
        out[c][i] = tail;
        if (c > 0) out[c - 1].push_back(head);
      }
    }
  }
  return out;
}

}  // namespace pm
