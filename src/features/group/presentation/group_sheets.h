#pragma once

#include "core/di/di.h"
#include "features/group/presentation/group_sheet_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVariantAnimation;

namespace pm {

class BottomSheet;
class SwitchButton;

// "Groups": create a group by name or join one by invite code. Closes itself after a create or join.
class CreateGroupSheet : public QWidget {
  Q_OBJECT
 public:
  explicit CreateGroupSheet(ProviderContainer* container = nullptr, QWidget* parent = nullptr);

  QTabBar* tabs() const { return _tabs; }
  QLineEdit* nameField() const { return _name; }
  QLineEdit* codeField() const { return _code; }
  QPushButton* button() const { return _button; }
  // The error shown, empty when none.
  QString errorText() const;
  bool busy() const { return _busy; }

  // The button's step: join on the Join tab, create otherwise.
  void submit();

 Q_SIGNALS:
  void finished();

 private:
  void create();
  void join();
  void setError(const QString& text);
  void showBusy(bool busy);
  void showTab(int index);

  ProviderContainer* _container;
  QTabBar* _tabs;
  QStackedWidget* _pages;
  QLineEdit* _name;
  QLineEdit* _code;
  QLabel* _error;
  QPushButton* _button;
  QWidget* _spinner;
  bool _busy = false;
  Subscription _busyWatch;
};

BottomSheet* openCreateGroupSheet(QWidget* context, ProviderContainer* container = nullptr);

// A goal's target chip: the minutes in bold primary, faded to 35 % while the goal is off.
class GoalChip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFadeMs = 150;
  explicit GoalChip(QWidget* parent = nullptr);
  void setMinutes(int minutes);
  void setOn(bool on, bool animate = true);
  QString text() const { return _text; }
  double opacity() const { return _opacity; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString _text;
  double _opacity = 1;
  QVariantAnimation* _fade;
};

// A group's settings: its invite code and link, its four goals (admins change them) and the controls to
// save the goals, leave or delete the group. Opens at 65 % of the window's height; its grab bar drags it
// up to 90 %. Saving stops at the first action that fails and shows why.
class GroupSettingsSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kOpenFraction = 0.65;
  static constexpr double kMaxFraction = 0.9;
  static constexpr int kGrabHeight = 24;

  GroupSettingsSheet(Group group, std::vector<GroupRule> goals, std::function<void()> onLeave,
                     ProviderContainer* container = nullptr, QWidget* parent = nullptr);

  const GoalSheetState& state() const { return _state; }
  bool isAdmin() const { return _admin; }
  SwitchButton* goalSwitch(GroupRuleKind kind) const;
  GoalChip* goalChip(GroupRuleKind kind) const;
  QPushButton* saveButton() const { return _save; }
  QPushButton* leaveButton() const { return _leave; }
  QPushButton* deleteButton() const { return _delete; }
  QPushButton* linkButton() const { return _link; }
  QWidget* codeTile() const { return _codeTile; }
  QString errorText() const;
  QString goalsHint() const;
  double fraction() const { return _fraction; }

  void setGoalOn(GroupRuleKind kind, bool on);
  // A picked value; 0 and below leave the target as it was.
  void setPickedMinutes(GroupRuleKind kind, int minutes);
  void pickTime(GroupRuleKind kind);
  void save();
  void fitHeight(double fraction);

 Q_SIGNALS:
  void closeRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshRows();
  void applyAdmin(bool admin);
  void confirmDelete();

  ProviderContainer* _container;
  Group _group;
  std::vector<GroupRule> _goals;
  std::function<void()> _onLeave;
  GoalSheetState _state;
  bool _admin = false;
  bool _saving = false;
  double _fraction = kOpenFraction;
  std::optional<int> _dragFrom;
  std::map<GroupRuleKind, SwitchButton*> _switches;
  std::map<GroupRuleKind, GoalChip*> _chips;
  std::map<GroupRuleKind, QLabel*> _labels;
  QLabel* _goalsHint;
  QLabel* _error;
  QPushButton* _save;
  QPushButton* _leave;
  QPushButton* _delete;
  QPushButton* _link;
  QWidget* _codeTile;
  Subscription _adminWatch;
  Subscription _authWatch;
};

// Opens the settings sheet over `context`'s window, without the sheet's own handle.
BottomSheet* openGroupSettingsSheet(QWidget* context, Group group, std::vector<GroupRule> goals,
                                    std::function<void()> onLeave, ProviderContainer* container = nullptr);

}  // namespace pm
