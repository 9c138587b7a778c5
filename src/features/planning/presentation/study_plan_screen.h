#pragma once

#include "core/async/clock.h"
#include "core/di/di.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/provider_watcher.h"
#include "features/home/domain/time_window.h"
#include "features/planning/domain/plan_calendar.h"
#include "features/planning/domain/topic.h"

#include <QAbstractButton>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace pm {

class AppRouter;
class MonthCalendar;
class TopicPicker;
struct PlanTapQueue;

// A press held as long as an information bubble's long press, or a right-click, is a long press.
class LongPressInput {
 public:
  std::function<void(QPointF)> onPress;
  std::function<void()> onTap;
  std::function<void()> onLongPress;
  void press(QWidget* w, Qt::MouseButton button, QPointF pos);
  void release(QWidget* w, Qt::MouseButton button, QPointF pos);

 private:
  bool _pressing = false;
  bool _longPressed = false;
  std::unique_ptr<Timer> _timer;
};

// One pill of the topic strip: a small colour dot and the label; the selected one is filled lightly with
// its colour, outlined in it and its label is semi-bold.
class TopicPill : public QAbstractButton {
  Q_OBJECT
 public:
  TopicPill(const QString& label, const QColor& color, bool selected, QWidget* parent = nullptr);
  bool isSelectedPill() const { return _selected; }
  QColor color() const { return _color; }
  // Set for pills that have a menu.
  std::function<void()> onLongPress;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor _color;
  bool _selected;
  LongPressInput _input;
};

// The horizontal topic strip: "None", one pill per active topic, "Add". The wheel scrolls it.
class TopicPicker : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kHeight = 52;
  explicit TopicPicker(QWidget* parent = nullptr);
  void setTopics(const QList<Topic>& topics, const std::optional<QString>& selected);
  QList<TopicPill*> pills() const { return _pills; }  // "None", the topics, "Add"

 Q_SIGNALS:
  void selectRequested(std::optional<QString> topicId);
  void menuRequested(Topic topic);
  void addRequested();

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  QWidget* _row;
  QHBoxLayout* _layout;
  QList<TopicPill*> _pills;
};

// One calendar day: its repartition cell, a dark veil on past days, taps split at the morning share.
class CalendarDayCell : public QWidget {
  Q_OBJECT
 public:
  CalendarDayCell(QWidget* cell, QDate day, bool past, QWidget* parent = nullptr);
  QDate day() const { return _day; }
  double pressFraction() const { return _fraction; }

 Q_SIGNALS:
  void tapped(QDate day, double fraction);
  void longPressed(QDate day);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* _cell;
  QWidget* _veil = nullptr;
  QDate _day;
  double _fraction = 0;
  LongPressInput _input;
};

// The grid of a month's day cells; lays out nothing while a cell would have no size.
class MonthGridView : public QWidget {
 public:
  explicit MonthGridView(QWidget* parent = nullptr);
  void setCells(MonthGridLayout layout, QList<CalendarDayCell*> cells);
  const QList<CalendarDayCell*>& cells() const { return _cells; }
  QSize minimumSizeHint() const override { return {0, 0}; }
  QSize sizeHint() const override { return {7 * 56 + 16, 6 * 56}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  MonthGridLayout _layout;
  QList<CalendarDayCell*> _cells;
};

// The month calendar: title row, midday split, weekday header, the grid and the footer line.
class MonthCalendar : public ConsumerWidget {
  Q_OBJECT
 public:
  explicit MonthCalendar(ProviderContainer* container = nullptr, QWidget* parent = nullptr);

  void setInputs(std::optional<QString> selected, QList<Topic> activeTopics);
  QDate month() const { return _month; }
  void showMonth(QDate firstDay);
  MonthGridView* grid() const { return _grid; }
  CalendarDayCell* cellOf(QDate day) const;
  QLabel* titleLabel() const { return _title; }
  QPushButton* middayButton() const { return _midday; }
  // The day sheet opened by the last long press, while open.
  BottomSheet* daySheet() const { return _sheet; }

  // A tap at `fraction` of the day's height; taps run one after another, each awaiting the previous.
  void tapDay(QDate day, double fraction);
  void openDaySheet(QDate day);
  void pickMidday();
  // Taps waiting or running (tests).
  bool tapsPending() const;

 protected:
  void build(WidgetRef& ref) override;

 private:
  std::optional<QString> _selected;
  QList<Topic> _topics;
  QDate _month;
  QHash<QDate, double> _shares;
  std::shared_ptr<PlanTapQueue> _taps;
  QLabel* _title;
  QPushButton* _midday;
  MonthGridView* _grid;
  QPointer<BottomSheet> _sheet;
};

// The day sheet: the day's half-days (when there are topics) and its exams, and a new exam's inputs.
class ExamSheet : public ConsumerWidget {
  Q_OBJECT
 public:
  ExamSheet(QDate day, ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  QDate day() const { return _day; }
  const std::optional<QString>& examTopic() const { return _examTopic; }
  ExamTimes times() const { return _times; }

  void setPeriod(int period, std::optional<QString> topicId);
  void chooseExamTopic(const QString& topicId);
  void pickTime(bool isStart);
  // The picker's answer for the start or the end.
  void setPicked(bool isStart, int minutes);
  void addExam();
  void deleteExam(const QString& id);

 protected:
  void build(WidgetRef& ref) override;

 private:
  QDate _day;
  std::optional<QString> _examTopic;
  ExamTimes _times;
  QWidget* _content = nullptr;
};

// The study plan's topic strip and month calendar; the plan screen and the onboarding show it.
class StudyPlanBody : public ConsumerWidget {
  Q_OBJECT
 public:
  explicit StudyPlanBody(ProviderContainer* container = nullptr, QWidget* parent = nullptr);
  TopicPicker* picker() const { return _picker; }
  MonthCalendar* calendar() const { return _calendar; }

  void showTopicMenu(const Topic& topic);
  void showAddDialog();

 protected:
  void build(WidgetRef& ref) override;

 private:
  TopicPicker* _picker;
  MonthCalendar* _calendar;
};

// The page of "/home/study/plan": "Study Plan" over the plan's body.
class StudyPlanScreen : public QWidget {
  Q_OBJECT
 public:
  explicit StudyPlanScreen(AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                           QWidget* parent = nullptr);
  StudyPlanBody* body() const { return _body; }

 private:
  StudyPlanBody* _body;
};

}  // namespace pm
