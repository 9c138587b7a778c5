#pragma once

#include "features/home/domain/time_window.h"
#include "features/planning/domain/exam_block.h"
#include "features/planning/domain/planned_hours.h"
#include "features/planning/domain/topic.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

namespace pm {

// One stretch of a day in its cell: a topic's study, an exam, or free time (empty topic id).
struct RepartitionSlice {
  QString topicId;
  double minutes = 0;
  bool isExam = false;
  bool operator==(const RepartitionSlice&) const = default;
};

// The day's placed study blocks and valid exams, by start; with work windows each window is walked in
// order and its gaps become free slices. Empty slices go, neighbours of one topic (not exams) or of
// free time are merged. Reads no store.
QList<RepartitionSlice> dayRepartition(const QDateTime& day, const QList<PlannedHours>& plans,
                                       const QList<ExamBlock>& exams, const QList<TimeWindow>& windows,
                                       int middayMinute);

// One calendar day as a rounded square of slices from top to bottom, exams hatched, the day number on
// top; today is outlined.
class DayRepartitionCell : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QDate day;
    QList<RepartitionSlice> slices;
    QHash<QString, Topic> topicsById;
    bool highlighted = false;  // today
    bool beforeToday = false;
    QColor examColor;
    QColor borderColor;
  };
  explicit DayRepartitionCell(Options options, QWidget* parent = nullptr);
  const Options& options() const { return _options; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options _options;
};

}  // namespace pm
