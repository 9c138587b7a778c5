#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace pm {

// Thirty-day study figures of the study screen; the all-zero value has no best day.
struct StudyStats {
  int weekSeconds = 0;
  int avgPerActiveDay = 0;
  int avgPerSession = 0;
  int sessionCount = 0;
  std::optional<QDateTime> bestDay;  // a logical day (local midnight)
  int bestDaySeconds = 0;
  int streak = 0;
  bool operator==(const StudyStats&) const = default;
};

enum class StudyGranularity { hour, day, week };

// The key of a breakdown: a granularity and an anchor date (none for the current period).
struct StudyView {
  StudyGranularity granularity = StudyGranularity::week;
  std::optional<QDate> anchor;
  bool operator==(const StudyView&) const = default;
  bool operator<(const StudyView& o) const {
    if (granularity != o.granularity) return granularity < o.granularity;
    if (anchor.has_value() != o.anchor.has_value()) return !anchor.has_value();
    return anchor && *anchor < *o.anchor;
  }
};

// One bar of the study-over-time chart. Untagged study counts under none.
struct StudyBin {
  QString shortLabel;
  QString label;
  bool isCurrent = false;
  std::optional<QDateTime> start;  // the bar's first day; none for hour bars
  std::map<std::optional<QString>, int> secondsByTopic;

  int total() const {
    int sum = 0;
    for (const auto& [topic, seconds] : secondsByTopic) sum += seconds;
    return sum;
  }
  bool operator==(const StudyBin&) const = default;
};

struct StudyBreakdown {
  QList<StudyBin> bins;  // oldest first
  QString title;
  bool hasData() const {
    for (const StudyBin& b : bins)
      if (b.total() > 0) return true;
    return false;
  }
  bool operator==(const StudyBreakdown&) const = default;
};

// An application in front while the user studied, and for how long.
struct StudyAppUsage {
  QString bundleId;
  double seconds = 0;
  bool operator==(const StudyAppUsage&) const = default;
};

}  // namespace pm
