#pragma once

#include "core/async/task.h"
#include "core/di/di.h"
#include "core/store/box_subscription.h"
#include "core/widgets/ui_helpers.h"
#include "features/onboarding/domain/onboarding_plan.h"

#include <QList>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QPushButton;

namespace pm {

class AppRouter;
class ClockAnimation;
class ModeSetupStep;
class OnboardingProgress;
class ScreenTimeCountsStep;
class ScreenTimeFocusStep;
class ScreenTimeRulesStep;
class StepperTile;
class TimeWindowListEditor;

// Pages side by side, one shown at a time; no swiping. A move slides over 300 ms on the app clock and
// reports the page under the middle of the view as it changes, as a page view does.
class OnboardingPager : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingPager(QWidget* parent = nullptr);
  void addPage(QWidget* page);
  // Drops every page (deleted later) and stands on the first place again.
  void clear();
  int count() const { return _pages.size(); }
  QWidget* page(int index) const { return _pages.value(index); }
  double position() const { return _position; }
  bool isAnimating() const;
  void animateTo(int index);

 Q_SIGNALS:
  void pageChanged(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QList<QWidget*> _pages;
  ClockAnimation* _animation;
  double _position = 0;
  double _from = 0;
  double _to = 0;
  int _reported = 0;
};

// The first-run wizard of a signed-in user (route /onboarding). It holds the choices until its last
// page is left and then writes them to the settings record, marks the onboarding seen and goes home.
// The study plan, the app rules, location tagging and the usage tracker act at once.
class OnboardingScreen : public QWidget {
  Q_OBJECT
 public:
  // The container defaults to the root container; without a router the screen only emits finished().
  explicit OnboardingScreen(AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                            QWidget* parent = nullptr);
  ~OnboardingScreen() override;

  bool accountIsNew() const { return _accountIsNew; }
  const OnboardingValues& values() const { return _values; }
  int currentPage() const { return _current; }
  int pageCount() const { return _pages.size(); }
  OnboardingPage pageKind(int index) const { return _pages.value(index); }
  QList<bool> skipFlags() const { return _skips; }
  QWidget* page(int index) const;
  OnboardingPager* pager() const { return _pager; }
  OnboardingProgress* progress() const { return _progress; }
  QPushButton* backButton() const { return _back; }
  ModeSetupStep* modeStep() const { return _modeStep; }
  StepperTile* studyTile() const { return _studyTile; }
  TimeWindowListEditor* windowsEditor() const { return _windows; }
  QAbstractButton* screenTimeSwitch() const { return _stSwitch; }
  ScreenTimeCountsStep* countsStep() const { return _counts; }
  ScreenTimeFocusStep* focusStep() const { return _focus; }
  ScreenTimeRulesStep* rulesStep() const { return _rules; }

  // The next page, or the end after the last one.
  void next();
  void previous();
  Task<> finish();
  Task<> enableLocation();
  Task<> enableTracking();

 Q_SIGNALS:
  void finished();

 private:
  void setUpPages();
  void accountMarkedNew();
  QWidget* buildPage(OnboardingPage kind);
  QWidget* heroPage(const QString& name, IconRef icon, const QString& title, const QString& text,
                    const QString& filledLabel, const QString& filledName, std::function<void()> filled,
                    const QString& textLabel = {}, std::function<void()> textAction = {});
  QWidget* formPage(const QString& name, QWidget* step);
  QWidget* studyPlanPage();
  void onPageChanged(int index);
  void maybeAutoSkip(int oldIndex, int newIndex);
  void refresh();

  AppRouter* _router;
  ProviderContainer* _container;
  bool _accountIsNew;
  OnboardingValues _values;
  QList<OnboardingPage> _pages;
  QList<bool> _skips;
  int _current = 0;
  bool _finishing = false;
  OnboardingPager* _pager;
  OnboardingProgress* _progress = nullptr;
  QPushButton* _back;
  ModeSetupStep* _modeStep = nullptr;
  StepperTile* _studyTile = nullptr;
  TimeWindowListEditor* _windows = nullptr;
  QAbstractButton* _stSwitch = nullptr;
  ScreenTimeCountsStep* _counts = nullptr;
  ScreenTimeFocusStep* _focus = nullptr;
  ScreenTimeRulesStep* _rules = nullptr;
  Subscription _categories;
  store::BoxSubscription _flags;
};

}  // namespace pm
