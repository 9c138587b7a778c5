#pragma once

#include "core/domain/category_progress.h"
#include "features/home/domain/category_settings.h"
#include "features/stats/domain/study_stats.h"
#include "features/stats/domain/usage_summary.h"
#include "features/timer/domain/session.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace pm {

// What the study figures read of a study session (any category but "sport"), instants as epoch
// milliseconds: converting the stored date-times is the costly part, so it is done once per list.
struct StudySpan {
  qint64 startMs = 0;
  qint64 endMs = 0;
  qint64 durationSeconds = 0;
  std::optional<QString> topicId;
};

class StudySpans {
 public:
  StudySpans() = default;
  explicit StudySpans(const std::vector<Session>& sessions);
  const std::vector<StudySpan>& spans() const { return _spans; }
  // The earliest start and latest end of the spans (0 when there are none).
  qint64 firstMs() const { return _firstMs; }
  qint64 lastMs() const { return _lastMs; }

 private:
  std::vector<StudySpan> _spans;
  qint64 _firstMs = 0;
  qint64 _lastMs = 0;
};

// Study seconds of today, the last seven logical days and per logical day, and the all-time total.
UsageSummary computeUsageSummary(const StudySpans& study, int cutoffHour, const QDateTime& now);

// The study progress of today from the settings and the summary.
CategoryProgress studyProgressFrom(const CategorySettings& settings, const UsageSummary& summary);

StudyStats computeStudyStats(const std::vector<Session>& sessions, int cutoffHour);
StudyStats computeStudyStats(const StudySpans& study, int cutoffHour, const QDateTime& now);

StudyBreakdown computeStudyBreakdown(const std::vector<Session>& sessions, const StudyView& view, int cutoffHour);
StudyBreakdown computeStudyBreakdown(const StudySpans& study, const StudyView& view, int cutoffHour,
                                     const QDateTime& now);

// Study of the last 30 × 24 hours by clock hour (24 bins) and by weekday of the logical day (7 bins,
// Monday first).
QList<int> hourOfDayHistogram(const std::vector<Session>& sessions);
QList<int> hourOfDayHistogram(const StudySpans& study, const QDateTime& now);
QList<int> dayOfWeekHistogram(const std::vector<Session>& sessions, int cutoffHour);
QList<int> dayOfWeekHistogram(const StudySpans& study, int cutoffHour, const QDateTime& now);

// "12a", "1a" .. "11a", "12p", "1p" .. "11p".
QString hourLabel(int hour);

}  // namespace pm
