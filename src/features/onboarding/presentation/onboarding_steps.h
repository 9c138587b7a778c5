#pragma once

#include "core/async/clock.h"
#include "core/domain/focus_mode.h"
#include "core/store/box_store.h"
#include "core/store/box_subscription.h"
#include "core/widgets/ui_helpers.h"
#include "features/screen_time/domain/app_category.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pm {

// The set-up steps shared by the onboarding and the category set-up. None keeps state of its own: the
// owner passes the values in, hears every change through the callbacks and shows the new values with
// the step's setter.

// A large icon in a colour, a centred title and subtitle, then the children at full width.
class OnboardingFormBody : public QWidget {
 public:
  OnboardingFormBody(IconRef icon, QColor color, const QString& title, const QString& subtitle,
                     QWidget* parent = nullptr);
  void addChild(QWidget* child);
  void setSubtitle(const QString& subtitle);
  void setIcon(IconRef icon, QColor color);

 private:
  QLabel* _icon;
  QLabel* _subtitle;
  QVBoxLayout* _children;
};

// A label, a minus button, the value centred in a fixed-width slot and a plus button; a button without
// an action is disabled.
class StepperTile : public QFrame {
 public:
  using Action = std::function<void()>;
  StepperTile(const QString& label, QWidget* parent = nullptr);
  void setValue(const QString& valueText, Action minus, Action plus);

  QPushButton* minusButton() const { return _minus; }
  QPushButton* plusButton() const { return _plus; }
  QString valueText() const;

 private:
  QLabel* _value;
  QPushButton* _minus;
  QPushButton* _plus;
  Action _minusAction;
  Action _plusAction;
};

// A titled list of app categories with a tick for each key in the selection. A tick reports the key
// and the new state; the card never changes the selection itself.
class CategorySelectCard : public QFrame {
 public:
  using Toggle = std::function<void(const QString& key, bool ticked)>;
  static constexpr const char* kEmptyText = "Categories appear once tracking has detected apps.";

  CategorySelectCard(const QString& title, Toggle toggle, QWidget* parent = nullptr);
  void setCategories(const QList<AppCategory>& categories, const QStringList& selectedKeys);

  // The key of a category in a selection.
  static QString keyOf(const AppCategory& category) { return QStringLiteral("cat:") + category.id; }

 private:
  void rebuild();

  Toggle _toggle;
  QVBoxLayout* _rows;
  QList<AppCategory> _categories;
  QStringList _selected;
};

// The focus mode: the current mode's icon and colour, a button per mode and the mode's description.
// A tap reports the tapped mode, also when it is the current one.
class ModeSetupStep : public OnboardingFormBody {
 public:
  using Changed = std::function<void(FocusMode mode)>;
  ModeSetupStep(FocusMode mode, Changed onChanged, QWidget* parent = nullptr);
  void setMode(FocusMode mode);
  QPushButton* button(FocusMode mode) const;
  QString description() const;

 private:
  Changed _onChanged;
  QList<QPushButton*> _buttons;
  QLabel* _description;
};

// One dot of the onboarding's progress: wide and in the primary colour when active; the width change
// animates over 200 ms.
class OnboardingDot : public QWidget {
 public:
  static constexpr int kNarrow = 8;
  static constexpr int kWide = 20;
  explicit OnboardingDot(bool active, QWidget* parent = nullptr);
  ~OnboardingDot() override;
  void setActive(bool active);
  bool isActive() const { return _active; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void step();

  bool _active;
  double _width;
  double _from = 0;
  qint64 _startMs = 0;
  std::unique_ptr<Timer> _timer;
};

// A centred row of `count` dots with the one at `current` active.
class OnboardingProgress : public QWidget {
 public:
  OnboardingProgress(int count, int current, QWidget* parent = nullptr);
  void setCurrent(int current);
  int current() const { return _current; }
  QList<OnboardingDot*> dots() const { return _dots; }

 private:
  QList<OnboardingDot*> _dots;
  int _current;
};

// The usual bedtime and wake-up hours, stepped around the clock.
class SleepSetupStep : public OnboardingFormBody {
 public:
  using Changed = std::function<void(int bedtimeHour, int wakeHour)>;
  SleepSetupStep(int bedtimeHour, int wakeHour, Changed onChanged, QWidget* parent = nullptr);
  void setHours(int bedtimeHour, int wakeHour);

  StepperTile* bedtimeTile() const { return _bedtime; }
  StepperTile* wakeTile() const { return _wake; }

  // "That’s 8h of sleep" for 23 and 7: the hours from bedtime to wake-up, around the clock.
  static QString subtitleFor(int bedtimeHour, int wakeHour);

 private:
  Changed _onChanged;
  StepperTile* _bedtime;
  StepperTile* _wake;
};

// The weekly sport target, by 30 minutes from 30 to 1,200.
class SportSetupStep : public OnboardingFormBody {
 public:
  using Changed = std::function<void(int minutes)>;
  static constexpr int kMin = 30;
  static constexpr int kMax = 1200;
  SportSetupStep(int weeklyMinutes, Changed onChanged, QWidget* parent = nullptr);
  void setMinutes(int weeklyMinutes);
  StepperTile* tile() const { return _tile; }

 private:
  Changed _onChanged;
  StepperTile* _tile;
};

// The app rules, as the rules list shows them: their patterns in rule order, following the box.
class ScreenTimeRulesStep : public OnboardingFormBody {
 public:
  static constexpr char kRulesBox[] = "app_category_rules";
  explicit ScreenTimeRulesStep(store::BoxStore& store = store::appStore(), QWidget* parent = nullptr);
  QStringList patterns() const;
  // Shows an editable rules list in place of the read-only patterns (the step takes it over).
  void setRulesList(QWidget* list);

 private:
  void reload();

  store::BoxStore* _store;
  QWidget* _list;
  store::BoxSubscription _subscription;
};

// The daily screen-time limit, by 30 minutes from 30 to 720, and the categories that count toward it.
class ScreenTimeCountsStep : public OnboardingFormBody {
 public:
  using LimitChanged = std::function<void(int minutes)>;
  static constexpr int kMin = 30;
  static constexpr int kMax = 720;
  ScreenTimeCountsStep(int dailyLimitMinutes, QStringList countedKeys, QList<AppCategory> categories,
                       LimitChanged onLimitChanged, CategorySelectCard::Toggle onToggle,
                       QWidget* parent = nullptr);
  void setValues(int dailyLimitMinutes, QStringList countedKeys);
  void setCategories(QList<AppCategory> categories);
  StepperTile* tile() const { return _tile; }
  CategorySelectCard* card() const { return _card; }

 private:
  LimitChanged _onLimitChanged;
  StepperTile* _tile;
  CategorySelectCard* _card;
  QStringList _counted;
  QList<AppCategory> _categories;
};

// The categories whose time counts as soft focus.
class ScreenTimeFocusStep : public OnboardingFormBody {
 public:
  ScreenTimeFocusStep(QStringList focusKeys, QList<AppCategory> categories,
                      CategorySelectCard::Toggle onToggle, QWidget* parent = nullptr);
  void setKeys(QStringList focusKeys);
  void setCategories(QList<AppCategory> categories);
  CategorySelectCard* card() const { return _card; }

 private:
  CategorySelectCard* _card;
  QStringList _keys;
  QList<AppCategory> _categories;
};

}  // namespace pm
