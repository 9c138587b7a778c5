#include "features/stats/presentation/study_screen_parts.h"

#include "core/extensions/seconds_format.h"
#include "features/stats/domain/study_figures.h"

#include <QLocale>
#include <QSet>

namespace pm {

QString studyBubbleDetail(double seconds) {
  if (seconds < 1) return QStringLiteral("No study");
  return SecondsFormat::secondsToHourMin(qint64(seconds));
}

std::optional<double> dailyFocusTarget(StudyGranularity granularity, int targetMinutes) {
  const double daily = targetMinutes * 60.0;
  switch (granularity) {
    case StudyGranularity::hour: return std::nullopt;
    case StudyGranularity::day: return daily > 0 ? std::optional<double>(daily) : std::nullopt;
    case StudyGranularity::week: return daily > 0 ? std::optional<double>(7 * daily) : std::nullopt;
  }
  return std::nullopt;
}

StudyView drillView(StudyGranularity from, const QDate& binStart) {
  return StudyView{from == StudyGranularity::week ? StudyGranularity::day : StudyGranularity::hour, binStart};
}

DailyFocusChart dailyFocusChart(const StudyBreakdown& breakdown, StudyGranularity granularity,
                                const QHash<QString, Topic>& topics, int targetMinutes,
                                std::function<void(QDate)> drill) {
  DailyFocusChart chart;
  chart.target = dailyFocusTarget(granularity, targetMinutes);
  QSet<QString> legendKeys;
  for (const StudyBin& bin : breakdown.bins) {
    BarColumn column;
    column.label = bin.shortLabel;
    column.bubbleTitle = bin.label;
    column.highlighted = bin.isCurrent;
    column.bubbleDetail = studyBubbleDetail(bin.total());
    for (const auto& [topicId, seconds] : bin.secondsByTopic) {
      if (seconds <= 0) continue;
      ChartSegment segment;
      segment.value = seconds;
      segment.color = QColor::fromRgba(kStudyColor);
      if (!topicId) {
        segment.label = QStringLiteral("Untagged");
      } else if (const auto it = topics.constFind(*topicId); it != topics.constEnd()) {
        segment.label = it->name;
        segment.color = QColor::fromRgba(quint32(it->colorValue));
      } else {
        segment.label = QStringLiteral("Topic");
      }
      // Untagged time and each topic id once, at its first occurrence.
      const QString key = topicId ? QStringLiteral("t:") + *topicId : QStringLiteral("u:");
      if (!legendKeys.contains(key)) {
        legendKeys.insert(key);
        ChartSegment entry;
        entry.label = segment.label;
        entry.color = segment.color;
        chart.legend << entry;
      }
      column.segments << segment;
    }
    if (bin.start && drill) {
      const QDate start = bin.start->date();
      column.onTap = [drill, start] { drill(start); };
    }
    chart.columns << column;
  }
  return chart;
}

QList<BarColumn> rhythmColumns(const QList<int>& values, bool byWeekday, int cutoffHour) {
  static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  QList<BarColumn> out;
  for (int i = 0; i < values.size(); ++i) {
    BarColumn column;
    int value = 0;
    if (byWeekday) {
      column.label = QString::fromLatin1(kDays[i % 7]);
      column.bubbleTitle = column.label;
      value = values[i];
    } else {
      const int h = (i + cutoffHour) % 24;
      value = h < values.size() ? values[h] : 0;
      column.label = i % 6 == 0 ? hourLabel(h) : QString();
      column.bubbleTitle = hourLabel(h) + QStringLiteral(" - ") + hourLabel((h + 1) % 24);
    }
    column.bubbleDetail = studyBubbleDetail(value);
    ChartSegment segment;
    segment.label = *column.bubbleTitle;
    segment.value = value;
    segment.color = QColor::fromRgba(kStudyColor);
    column.segments << segment;
    out << column;
  }
  return out;
}

int focusTileRows(int width) { return width >= kFocusTilesOneRowWidth ? 1 : 2; }

QString bestDayLine(const StudyStats& stats) {
  if (!stats.bestDay) return {};
  return QStringLiteral("Best day: ") +
         QLocale(QLocale::English).toString(stats.bestDay->date(), QStringLiteral("ddd d MMM")) +
         QStringLiteral(" (") + SecondsFormat::secondsToHourMin(stats.bestDaySeconds) + QLatin1Char(')');
}

}  // namespace pm
