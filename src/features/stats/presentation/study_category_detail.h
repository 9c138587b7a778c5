#pragma once

#include "core/domain/category_progress.h"
#include "core/widgets/provider_watcher.h"
#include "features/stats/domain/accumulated_study.h"
#include "features/stats/domain/study_stats.h"

#include <QDate>
#include <QPointer>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace pm {

class AppRouter;
class BarColumnChart;
class LineChart;

// The screen of the study category ("/home/study"): while study is tracked, today's progress with the
// last seven days, the figures, the drill-down of study over time, the rhythm, the apps and places of
// study, today against the days before, the work windows and the switch to stop; otherwise a card that
// offers to turn it on. It writes nothing itself: every change goes through the settings' state holder.
class StudyCategoryDetail : public ConsumerWidget {
  Q_OBJECT
 public:
  explicit StudyCategoryDetail(AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                               QWidget* parent = nullptr);

  // What a dot of the progress header does: index 6 (today) selects none.
  void selectHistoryDay(int index);
  // A segment of "Daily focus": the stack becomes that view alone.
  void chooseSegment(StudyGranularity granularity);
  void drill(const QDate& binStart);
  void popView();
  void setRhythmByWeekday(bool byWeekday);

  std::optional<int> selectedDay() const { return _selectedDay; }
  int selectionCounter() const { return _counter; }
  const std::vector<StudyView>& viewStack() const { return _stack; }
  // The logical day the selection points at.
  QDate anchorDay();
  LineChart* accumulatedChart() const { return _accumulated; }
  BarColumnChart* dailyChart() const { return _daily; }
  const AccumulatedWeek& accumulatedWeek() const { return _week; }

 protected:
  void build(WidgetRef& ref) override;

 private:
  void requestRebuild();
  void buildAppBar(WidgetRef& ref, bool enabled, int target);
  void buildEnabled(WidgetRef& ref, QVBoxLayout* col, int target);
  QWidget* focusSection(WidgetRef& ref);
  QWidget* dailySection(WidgetRef& ref, int target);
  QWidget* rhythmSection(WidgetRef& ref, int cutoff);
  QWidget* appsSection(WidgetRef& ref);
  QWidget* placesSection(WidgetRef& ref);
  QWidget* accumulatedSection(WidgetRef& ref, int target, int cutoff);

  QPointer<AppRouter> _router;
  std::optional<int> _selectedDay;
  int _counter = 0;
  int _appliedCounter = 0;
  std::vector<StudyView> _stack{StudyView{StudyGranularity::day, std::nullopt}};
  bool _rhythmByWeekday = false;

  QHBoxLayout* _actions;
  QScrollArea* _scroll;
  QWidget* _content = nullptr;
  LineChart* _accumulated = nullptr;
  BarColumnChart* _daily = nullptr;
  AccumulatedWeek _week;
};

}  // namespace pm
