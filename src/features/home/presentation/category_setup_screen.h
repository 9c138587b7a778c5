#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/domain/tracking_category.h"
#include "features/home/domain/category_parts.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace pm {

class SleepSetupStep;
class SportSetupStep;
class ScreenTimeCountsStep;
class ScreenTimeFocusStep;
class ScreenTimeRulesStep;

// The set-up of a category that is being turned on: the onboarding's steps for it in one scrolling
// column and "Finish", which stores the choices in the settings record and turns the category on.
// Nothing is stored before "Finish"; leaving otherwise discards the choices.
class CategorySetupScreen : public QWidget {
  Q_OBJECT
 public:
  // The container defaults to the root container.
  explicit CategorySetupScreen(TrackingCategory category, QWidget* parent = nullptr,
                               ProviderContainer* container = nullptr);

  TrackingCategory category() const { return _category; }
  const SetupValues& values() const { return _values; }
  QPushButton* finishButton() const { return _finish; }
  QPushButton* backButton() const { return _back; }
  QWidget* content() const { return _column; }
  // The steps shown (none for another category).
  SleepSetupStep* sleepStep() const { return _sleep; }
  SportSetupStep* sportStep() const { return _sport; }
  ScreenTimeRulesStep* rulesStep() const { return _rules; }
  ScreenTimeCountsStep* countsStep() const { return _counts; }
  ScreenTimeFocusStep* focusStep() const { return _focus; }

  // Stores the choices and turns the category on; on success emits finished(). A failing update
  // reaches the crash hook, keeps the screen and invalidates nothing.
  Task<> finish();

 Q_SIGNALS:
  void finished();
  void backRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void addStep(QWidget* step);
  void redraw();

  TrackingCategory _category;
  ProviderContainer* _container;
  SetupValues _values;
  QVBoxLayout* _steps;
  QWidget* _column;
  QPushButton* _finish;
  QPushButton* _back;
  SleepSetupStep* _sleep = nullptr;
  SportSetupStep* _sport = nullptr;
  ScreenTimeRulesStep* _rules = nullptr;
  ScreenTimeCountsStep* _counts = nullptr;
  ScreenTimeFocusStep* _focus = nullptr;
  bool _running = false;
};

// Opens the set-up of a category as a page over the context's window. The result is true when
// "Finish" completed, none when the user left otherwise.
Task<std::optional<bool>> showCategorySetup(QWidget* context, TrackingCategory category,
                                            ProviderContainer* container = nullptr);

}  // namespace pm
