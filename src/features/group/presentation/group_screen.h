#pragma once

#include "core/di/di.h"
#include "features/group/presentation/goal_detail.h"
#include "features/group/presentation/group_screen_model.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QFrame;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace pm {

class ElidedLabel;

class AppRouter;
class ProgressDot;
class ProviderWatcher;
class WidgetRef;
class StackedProgressBar;

// One goal's tile: dot, heading, the group's total against its target, and the members' bar.
class CategoryHeaderTile : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    GroupRuleKind kind = GroupRuleKind::focusPerDay;
    GroupRule goal;
    std::vector<MemberProgress> list;
    std::optional<GroupRuleStats> stats;
    bool selected = false;
  };
  CategoryHeaderTile(Inputs inputs, std::function<void()> onTap, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return _in; }
  QString totalText() const;
  StackedProgressBar* bar() const { return _bar; }
  ProgressDot* dot() const { return _dot; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Inputs _in;
  std::function<void()> _onTap;
  QColor _accent;
  ProgressDot* _dot;
  QLabel* _heading;
  QLabel* _total;
  StackedProgressBar* _bar;
};

// The group's name, its level chip and the settings button, above a divider.
class GroupHeader : public QWidget {
  Q_OBJECT
 public:
  GroupHeader(std::function<void()> onSettings, QWidget* parent = nullptr);
  void setGroup(const Group& group, std::optional<CategoryLevel> level);
  QString nameText() const;
  // Empty without a level.
  QString levelText() const;
  QToolButton* settingsButton() const { return _settings; }

 private:
  ElidedLabel* _name;
  QLabel* _level;
  QToolButton* _settings;
};

// The group shown with its goals, the selected goal's detail and the members' state. The selected kind
// and the exclusion trigger's memory live as long as the body, across changes of the group shown.
class GroupBody : public QWidget {
  Q_OBJECT
 public:
  GroupBody(AppRouter* router, ProviderContainer* container, QWidget* parent = nullptr);
  ~GroupBody() override;

  // The group whose header is shown; `current` when the providers' data is that group's.
  void setGroup(const Group& group, bool current);
  const Group& group() const { return _group; }

  // Reloads the members, the progress and the goals.
  void refresh();
  void selectKind(GroupRuleKind kind);

  std::optional<GroupRuleKind> selectedKind() const { return _selected; }
  bool isWide() const { return _wide; }
  GroupHeader* header() const { return _header; }
  QList<CategoryHeaderTile*> tiles() const;
  GoalDetail* detail() const { return _detail; }
  QWidget* noGoalsCard() const { return _noGoals; }
  QWidget* memberState() const { return _memberState; }
  int exclusionRuns() const { return _exclusionRuns; }
  // The scroll areas that pull to refresh.
  QList<QScrollArea*> scrollAreas() const;
  void openSettings(bool withLeave);
  void confirmLeave();
  void rebuildNow();
  void finishAnimations();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build(WidgetRef& ref);
  void place();
  void maybeRunExclusionCheck(const std::vector<GroupMember>& members,
                              const std::vector<MemberProgress>& progress,
                              const std::vector<GroupRule>& goals);

  ProviderContainer* _container;
  QPointer<AppRouter> _router;
  ProviderWatcher* _watcher;
  Group _group;
  bool _current = false;
  std::optional<GroupRuleKind> _selected;
  ExclusionTrigger _trigger;
  int _exclusionRuns = 0;
  bool _wide = false;
  bool _noGoalsShown = false;
  std::vector<GroupRule> _goals;

  GroupHeader* _header;
  QWidget* _noGoals;
  QWidget* _tilesBox;
  QVBoxLayout* _tilesCol;
  std::map<GroupRuleKind, CategoryHeaderTile*> _tiles;
  QFrame* _divider;
  GoalDetail* _detail = nullptr;
  QWidget* _memberState = nullptr;

  QStackedLayout* _modes;
  QScrollArea* _narrowScroll;
  QVBoxLayout* _narrowCol;
  QWidget* _wideBox;
  QVBoxLayout* _wideLeftTop;
  QScrollArea* _wideTilesScroll;
  QVBoxLayout* _wideTilesCol;
  QScrollArea* _wideRightScroll;
  QVBoxLayout* _wideRightCol;
};

// Chooses between loading, the error, the empty state and the group; F5 and pulling past the top
// refresh the group.
class GroupScreen : public QWidget {
  Q_OBJECT
 public:
  GroupScreen(AppRouter* router = nullptr, ProviderContainer* container = nullptr, QWidget* parent = nullptr);

  GroupBody* body() const { return _body; }
  // "loading", "error", "empty" or "group".
  QString mode() const;
  QWidget* emptyState() const { return _empty; }
  void rebuildNow();

 private:
  void build(WidgetRef& ref);

  ProviderContainer* _container;
  QPointer<AppRouter> _router;
  ProviderWatcher* _watcher;
  QStackedLayout* _stack;
  QWidget* _loading;
  QWidget* _errorBox;
  QWidget* _empty;
  GroupBody* _body;
};

// The page of "/home/group/:groupId": selects its group after its first frame, shows GroupScreen.
class GroupDetailScreen : public QWidget {
  Q_OBJECT
 public:
  GroupDetailScreen(QString groupId, AppRouter* router = nullptr, ProviderContainer* container = nullptr,
                    QWidget* parent = nullptr);
  GroupScreen* screen() const { return _screen; }
  const QString& groupId() const { return _groupId; }

 private:
  QString _groupId;
  GroupScreen* _screen;
};

// Opens the create-or-join sheet over `context`'s window.
void showCreateGroupSheet(QWidget* context, ProviderContainer* container = nullptr);

}  // namespace pm
