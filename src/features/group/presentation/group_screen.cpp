#include "features/group/presentation/group_screen.h"

#include "core/di/container_or.h"
#include "core/router/app_router.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/provider_watcher.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/group_providers.h"
#include "features/group/presentation/group_sheets.h"
#include "features/group/presentation/group_widgets.h"
#include "features/group/presentation/pull_to_refresh.h"
#include "features/group/presentation/stacked_progress_bar.h"
#include "features/home/presentation/progress_dot.h"
#include "features/timer/application/timer_running.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace pm {

namespace {

constexpr char16_t kSettingsGlyph = 0xE8B8;  // settings
constexpr char16_t kFlagGlyph = 0xE153;      // flag
constexpr char16_t kChevronGlyph = 0xE5CC;   // chevron_right
constexpr char16_t kGroupsGlyph = 0xE7EF;    // group

QScrollArea* scrollArea(QWidget* parent, QVBoxLayout** column, int top, int bottom) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(scroll);
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, top, 0, bottom);
  col->setSpacing(0);
  col->addStretch(1);
  scroll->setWidget(inner);
  *column = col;
  return scroll;
}

// Takes every item out of a column (keeping its widgets) and leaves the final stretch.
void emptyColumn(QVBoxLayout* col) {
  while (col->count() > 0) {
    QLayoutItem* item = col->takeAt(0);
    delete item;
  }
}

QFrame* divider(QWidget* parent, bool vertical = false) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("groupDivider"));
  line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
  if (vertical) line->setFixedWidth(1);
  else line->setFixedHeight(1);
  line->setStyleSheet(
      QStringLiteral("background: %1; border: none;").arg(themeColors().outlineVariant.name()));
  return line;
}

QString tileHeading(GroupRuleKind kind) {
  switch (kind) {
    case GroupRuleKind::focusPerDay: return QStringLiteral("Study / day");
    case GroupRuleKind::screenTimePerDay: return QStringLiteral("Screen time / day");
    case GroupRuleKind::sleepPerDay: return QStringLiteral("Sleep / day");
    case GroupRuleKind::sportPerWeek: return QStringLiteral("Sport / week");
  }
  return {};
}

// Leaving waits for the backend: back on success, a snack bar of the error otherwise.
Task<> leaveTask(QPointer<GroupBody> body, QPointer<AppRouter> router, ProviderContainer* container,
                 QString groupId) {
  co_await container->notifier(groupActionsProvider).leave(groupId);
  const GroupActionState state = container->read(groupActionsProvider);
  if (state.hasError()) {
    logLine(QStringLiteral("[group] leaving failed: ") + state.errorText());
    if (body) showSnackBar(body, QStringLiteral("Could not leave the group: ") + state.errorText());
    co_return;
  }
  if (body && router && router->canPop()) router->pop();
}

Task<> exclusionTask(ProviderContainer* container, std::vector<GroupMember> members,
                     std::vector<MemberProgress> progress, std::vector<GroupRule> goals) {
  try {
    co_await container->notifier(groupActionsProvider)
        .runExclusionCheck(std::move(members), std::move(progress), std::move(goals));
  } catch (...) {
    logLine(QStringLiteral("[group] exclusion check failed: ") + describeException(std::current_exception()));
  }
}

}  // namespace

// ---- CategoryHeaderTile ----

CategoryHeaderTile::CategoryHeaderTile(Inputs inputs, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("goalTile"));
  setCursor(Qt::PointingHandCursor);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 10, 16, 10);
  col->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  _dot = new ProgressDot(DotInputs{}, this);
  row->addWidget(_dot);
  _heading = plainLabel(tileHeading(_in.kind), TextStyle::titleSmall, this);
  _heading->setObjectName(QStringLiteral("goalTileHeading"));
  row->addWidget(_heading, 1);
  _total = plainLabel(QString(), TextStyle::labelLarge, this, QFont::DemiBold);
  _total->setObjectName(QStringLiteral("goalTileTotal"));
  row->addWidget(_total);
  col->addLayout(row);
  _bar = new StackedProgressBar(_in.kind, Qt::gray, {}, 0, this);
  col->addWidget(_bar);
  setInputs(_in);
}

void CategoryHeaderTile::setInputs(Inputs inputs) {
  _in = std::move(inputs);
  const GroupRuleKind kind = _in.kind;
  const TrackingCategory cat = GroupRuleKindX::trackingCategory(kind);
  _accent = QColor::fromRgba(sectionAccent(kind, _in.goal, _in.list));
  const TileFigures figures = tileFigures(kind, _in.goal, _in.list);
  DotInputs dot;
  dot.progress = figures.fraction;
  dot.color = TrackingCategoryX::color(cat);
  dot.streak = _in.stats ? _in.stats->streak : 0;
  dot.size = 22;
  dot.icon = TrackingCategoryX::icon(cat);
  dot.tracked = true;
  dot.limit = kind == GroupRuleKind::screenTimePerDay;
  if (_in.stats) dot.level = _in.stats->level;
  dot.category = cat;
  _dot->setOptions(dot);
  _heading->setText(tileHeading(kind));
  _heading->setFont(
      AppTheme::current().font(TextStyle::titleSmall, _in.selected ? QFont::Bold : QFont::Medium));
  setLabelColor(_heading, _in.selected ? themeColors().onSurface : themeColors().onSurfaceVariant);
  _total->setText(figures.text);
  setLabelColor(_total, _accent);
  _bar->setInputs(kind, _accent, _in.list, _in.goal.targetValue);
  update();
}

QString CategoryHeaderTile::totalText() const { return _total->text(); }

void CategoryHeaderTile::paintEvent(QPaintEvent*) {
  if (!_in.selected) return;
  QPainter p(this);
  p.fillRect(rect(), withAlpha(_accent, 0.08));
  p.fillRect(QRect(0, 0, 3, height()), _accent);
}

void CategoryHeaderTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The bar takes its own taps.
  if (_bar->geometry().contains(event->position().toPoint())) return;
  if (_onTap) _onTap();
}

// ---- GroupHeader ----

GroupHeader::GroupHeader(std::function<void()> onSettings, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("groupHeader"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, 12, 8, 12);
  row->setSpacing(8);
  _name = new ElidedLabel(TextStyle::titleLarge, QFont::Bold, this);
  _name->setObjectName(QStringLiteral("groupHeaderName"));
  row->addWidget(_name, 1);
  _level = plainLabel(QString(), TextStyle::labelMedium, this, QFont::DemiBold);
  _level->setObjectName(QStringLiteral("groupLevel"));
  const ThemeColors& c = themeColors();
  _level->setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 2px 8px; }")
          .arg(withAlpha(c.primary, 0.12).name(QColor::HexArgb), c.primary.name()));
  _level->setToolTip(QStringLiteral("Group level \u2014 from the group's shared goal streaks and progress"));
  row->addWidget(_level);
  _settings = new QToolButton(this);
  _settings->setObjectName(QStringLiteral("groupSettingsButton"));
  _settings->setAutoRaise(true);
  _settings->setToolTip(QStringLiteral("Group settings"));
  _settings->setAccessibleName(QStringLiteral("Group settings"));
  _settings->setIcon(
      QIcon(materialIconPixmap(MaterialIcon(kSettingsGlyph), c.onSurfaceVariant, 22, devicePixelRatioF())));
  _settings->setIconSize(QSize(22, 22));
  _settings->setCursor(Qt::PointingHandCursor);
  connect(_settings, &QToolButton::clicked, this, [onSettings] {
    if (onSettings) onSettings();
  });
  row->addWidget(_settings);
  col->addLayout(row);
  col->addWidget(divider(this));
}

void GroupHeader::setGroup(const Group& group, std::optional<CategoryLevel> level) {
  _name->setFullText(group.name);
  _level->setVisible(level.has_value());
  _level->setText(level ? levelChipText(*level) : QString());
}

QString GroupHeader::nameText() const { return _name->fullText(); }
QString GroupHeader::levelText() const { return _level->text(); }

// ---- GroupBody ----

namespace {

class NoGoalsCard : public QFrame {
 public:
  NoGoalsCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("noGoalsCard"));
    setCursor(Qt::PointingHandCursor);
    const ThemeColors& c = themeColors();
    setStyleSheet(QStringLiteral("#noGoalsCard { background: %1; border-radius: 12px; }")
                      .arg(c.surfaceContainer.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setPixmap(materialIconPixmap(MaterialIcon(kFlagGlyph), c.primary, 26, devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        plainLabel(QStringLiteral("No group goals yet"), TextStyle::titleSmall, this, QFont::DemiBold));
    auto* sub = plainLabel(QStringLiteral("Set a daily/weekly target so everyone can track progress."),
                           TextStyle::bodySmall, this);
    sub->setWordWrap(true);
    setLabelColor(sub, c.onSurfaceVariant);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(this);
    chevron->setPixmap(
        materialIconPixmap(MaterialIcon(kChevronGlyph), c.onSurfaceVariant, 22, devicePixelRatioF()));
    row->addWidget(chevron);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

GroupBody::GroupBody(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)), _router(router) {
  setObjectName(QStringLiteral("groupBody"));
  _header = new GroupHeader([this] { openSettings(true); }, this);
  _noGoals = new NoGoalsCard([this] { openSettings(false); }, this);
  auto* noGoalsWrap = _noGoals;
  noGoalsWrap->setContentsMargins(0, 0, 0, 0);
  _tilesBox = new QWidget(this);
  _tilesCol = new QVBoxLayout(_tilesBox);
  _tilesCol->setContentsMargins(0, 0, 0, 0);
  _tilesCol->setSpacing(0);
  _divider = divider(this);

  _modes = new QStackedLayout(this);
  _narrowScroll = scrollArea(this, &_narrowCol, 0, 80);
  _narrowScroll->setObjectName(QStringLiteral("groupList"));
  _modes->addWidget(_narrowScroll);

  _wideBox = new QWidget(this);
  _wideBox->setObjectName(QStringLiteral("groupWide"));
  auto* wideOuter = new QHBoxLayout(_wideBox);
  wideOuter->setContentsMargins(0, 0, 0, 0);
  auto* wideRow = new QWidget(_wideBox);
  wideRow->setMaximumWidth(1100);
  auto* row = new QHBoxLayout(wideRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* left = new QWidget(wideRow);
  left->setFixedWidth(320);
  _wideLeftTop = new QVBoxLayout(left);
  _wideLeftTop->setContentsMargins(0, 0, 0, 0);
  _wideLeftTop->setSpacing(0);
  _wideTilesScroll = scrollArea(left, &_wideTilesCol, 0, 80);
  _wideTilesScroll->setObjectName(QStringLiteral("groupTilesList"));
  row->addWidget(left);
  row->addWidget(divider(wideRow, true));
  _wideRightScroll = scrollArea(wideRow, &_wideRightCol, 8, 80);
  _wideRightScroll->setObjectName(QStringLiteral("groupDetailList"));
  row->addWidget(_wideRightScroll, 1);
  // At most 1,100 wide, centred: the row takes what it can, the sides the rest.
  wideRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  wideOuter->addStretch(1);
  wideOuter->addWidget(wideRow, 1000);
  wideOuter->addStretch(1);
  _modes->addWidget(_wideBox);

  for (QScrollArea* s : scrollAreas()) new PullToRefresh(s, [this] { refresh(); });

  _watcher = new ProviderWatcher(
      this, [this](WidgetRef& ref) { build(ref); }, _container);
}

GroupBody::~GroupBody() = default;

QList<QScrollArea*> GroupBody::scrollAreas() const {
  return {_narrowScroll, _wideTilesScroll, _wideRightScroll};
}

QList<CategoryHeaderTile*> GroupBody::tiles() const {
  QList<CategoryHeaderTile*> out;
  for (int i = 0; i < _tilesCol->count(); ++i) {
    if (auto* t = qobject_cast<CategoryHeaderTile*>(_tilesCol->itemAt(i)->widget())) out << t;
  }
  return out;
}

void GroupBody::setGroup(const Group& group, bool current) {
  const bool changed = !(group == _group) || current != _current;
  _group = group;
  _current = current;
  if (changed) _watcher->scheduleRebuild();
}

void GroupBody::rebuildNow() { _watcher->rebuildNow(); }

void GroupBody::refresh() {
  _container->invalidate(groupMembersProvider);
  _container->invalidate(groupProgressProvider);
  _container->invalidate(groupRulesProvider);
}

void GroupBody::selectKind(GroupRuleKind kind) {
  _selected = kind;
  _watcher->scheduleRebuild();
}

void GroupBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (useWideLayout(width(), !_goals.empty()) != _wide) _watcher->scheduleRebuild();
}

void GroupBody::build(WidgetRef& ref) {
  const auto progressValue = ref.watch(groupProgressProvider);
  const auto goalsValue = ref.watch(groupRulesProvider);
  const auto membersValue = ref.watch(groupMembersProvider);
  const QHash<QString, TrackingCategory> studying = ref.watch(studyingMemberStatusProvider);
  const auto auth = ref.watch(authStateProvider);
  const bool timerRuns = ref.watch(timerRunningProvider);
  std::optional<QString> me;
  if (auth.value() && *auth.value()) me = (*auth.value())->id;

  // Not available (loading without earlier data, or failed) counts as empty.
  auto listOf = [](const auto& value) {
    using L = std::decay_t<decltype(*value.value())>;
    return value.hasError() || !value.value() ? L{} : *value.value();
  };
  const std::vector<MemberProgress> progress = listOf(progressValue);
  const std::vector<GroupRule> goals = listOf(goalsValue);
  const std::vector<GroupMember> members = listOf(membersValue);
  _goals = goals;

  const std::vector<MemberProgress> shown = withLiveStatus(progress, me, timerRuns, studying);
  if (!shown.empty() && _current) maybeRunExclusionCheck(members, progress, goals);
  const GroupLevelBreakdown breakdown = GroupLevelBreakdown::from(shown, goals);
  const std::vector<GroupRuleKind> kinds = sortKinds(goals);
  _selected = keepSelectedKind(_selected, kinds);

  // Header: the level from the providers' lists, earlier data counting while they reload.
  std::optional<std::vector<MemberProgress>> headerProgress = progressValue.value();
  std::optional<std::vector<GroupRule>> headerGoals = goalsValue.value();
  _header->setGroup(_group, headerLevel(_group, headerProgress, headerGoals));

  // Tiles, kept per kind so that their bars grow in only once.
  std::map<GroupRuleKind, CategoryHeaderTile*> tiles;
  for (GroupRuleKind kind : kinds) {
    CategoryHeaderTile::Inputs in;
    in.kind = kind;
    in.goal = *firstGoalOf(goals, kind);
    in.list = shown;
    if (const auto it = breakdown.byKind.find(kind); it != breakdown.byKind.end()) in.stats = it->second;
    in.selected = _selected == kind;
    if (const auto it = _tiles.find(kind); it != _tiles.end()) {
      it->second->setInputs(std::move(in));
      tiles[kind] = it->second;
      _tiles.erase(it);
    } else {
      QPointer<GroupBody> self = this;
      tiles[kind] = new CategoryHeaderTile(
          std::move(in),
          [self, kind] {
            if (self) self->selectKind(kind);
          },
          _tilesBox);
    }
  }
  for (auto& [kind, tile] : _tiles) tile->deleteLater();
  _tiles = std::move(tiles);
  emptyColumn(_tilesCol);
  for (GroupRuleKind kind : kinds) _tilesCol->addWidget(_tiles[kind]);

  // Detail, started afresh when another kind is selected.
  const GroupRule* goal = _selected ? firstGoalOf(goals, *_selected) : nullptr;
  if (_detail && (!goal || _detail->kind() != *_selected)) {
    _detail->deleteLater();
    _detail->hide();
    _detail = nullptr;
  }
  if (goal) {
    GoalDetail::Inputs in;
    in.kind = *_selected;
    in.goal = *goal;
    in.list = shown;
    in.me = me;
    in.statusOf = [me, timerRuns, studying](const QString& userId) {
      return liveStatusOf(userId, me, timerRuns, studying);
    };
    if (_detail) {
      _detail->setInputs(std::move(in));
    } else {
      QPointer<AppRouter> router = _router;
      _detail = new GoalDetail(
          std::move(in),
          [router](const QString& path) {
            if (router) router->push(path);
          },
          this);
    }
  }

  // Member state, only while the member list is empty.
  delete _memberState;
  _memberState = nullptr;
  if (members.empty()) {
    _memberState = new QWidget(this);
    _memberState->setObjectName(QStringLiteral("memberState"));
    auto* col = new QVBoxLayout(_memberState);
    col->setContentsMargins(16, 16, 16, 16);
    if (membersValue.hasError() && !membersValue.value()) {
      ProviderContainer* container = _container;
      col->addWidget(new InlineErrorWidget(
          QStringLiteral("Could not load members."),
          [container] { container->invalidate(groupMembersProvider); }, _memberState));
    } else if (membersValue.isLoading() && !membersValue.value()) {
      col->addWidget(new GroupSpinner(28, themeColors().primary, _memberState), 0, Qt::AlignCenter);
    } else {
      EmptyState::Options o;
      o.message = QStringLiteral("No members yet");
      o.compact = true;
      col->addWidget(new EmptyState(o, _memberState));
    }
  }

  _noGoalsShown = goals.empty() && !goalsValue.isLoading();
  place();
}

void GroupBody::place() {
  _wide = useWideLayout(width(), !_goals.empty()) && !_noGoalsShown;
  emptyColumn(_narrowCol);
  emptyColumn(_wideLeftTop);
  emptyColumn(_wideRightCol);
  emptyColumn(_wideTilesCol);
  const bool hasTiles = !_tiles.empty();
  _noGoals->setVisible(_noGoalsShown);
  _divider->setVisible(hasTiles && !_wide && _detail);
  _tilesBox->setVisible(hasTiles);
  if (_wide) {
    _wideLeftTop->addWidget(_header);
    _wideLeftTop->addWidget(_wideTilesScroll, 1);
    _tilesBox->setParent(_wideTilesScroll->widget());
    _wideTilesCol->addWidget(_tilesBox);
    _wideTilesCol->addStretch(1);
    if (_detail) {
      _detail->setParent(_wideRightScroll->widget());
      _wideRightCol->addWidget(_detail);
    }
    if (_memberState) {
      _memberState->setParent(_wideRightScroll->widget());
      _wideRightCol->addWidget(_memberState);
    }
    _wideRightCol->addStretch(1);
    _noGoals->setParent(_wideBox);
    _noGoals->hide();
    _divider->setParent(_wideBox);
    _divider->hide();
    _modes->setCurrentWidget(_wideBox);
  } else {
    QWidget* inner = _narrowScroll->widget();
    for (QWidget* w : std::initializer_list<QWidget*>{_header, _noGoals, _tilesBox, _divider})
      w->setParent(inner);
    _narrowCol->addWidget(_header);
    if (_noGoalsShown) {
      auto* wrap = new QVBoxLayout;
      wrap->setContentsMargins(16, 12, 16, 12);
      wrap->addWidget(_noGoals);
      _narrowCol->addLayout(wrap);
    } else {
      _narrowCol->addWidget(_tilesBox);
      if (_detail) {
        _narrowCol->addWidget(_divider);
        _detail->setParent(inner);
        _narrowCol->addWidget(_detail);
      }
    }
    if (_memberState) {
      _memberState->setParent(inner);
      _narrowCol->addWidget(_memberState);
    }
    _narrowCol->addStretch(1);
    _modes->setCurrentWidget(_narrowScroll);
  }
  _header->show();
  _noGoals->setVisible(_noGoalsShown);
  _tilesBox->setVisible(hasTiles && !_noGoalsShown);
  _divider->setVisible(hasTiles && !_wide && _detail && !_noGoalsShown);
  if (_detail) _detail->setVisible(!_noGoalsShown);
  if (_memberState) _memberState->show();
}

void GroupBody::maybeRunExclusionCheck(const std::vector<GroupMember>& members,
                                       const std::vector<MemberProgress>& progress,
                                       const std::vector<GroupRule>& goals) {
  if (!_trigger.take(members, progress, goals)) return;
  QPointer<GroupBody> self = this;
  ProviderContainer* container = _container;
  // After the current frame, and only while the view is still there.
  QMetaObject::invokeMethod(
      this,
      [self, container, members, progress, goals] {
        if (!self || members.empty() || progress.empty()) return;
        ++self->_exclusionRuns;
        startDetached(exclusionTask(container, members, progress, goals));
      },
      Qt::QueuedConnection);
}

void GroupBody::openSettings(bool withLeave) {
  QPointer<GroupBody> self = this;
  std::function<void()> leave = [] {};
  if (withLeave) {
    leave = [self] {
      if (self) self->confirmLeave();
    };
  }
  openGroupSettingsSheet(this, _group, _goals, leave, _container);
}

void GroupBody::confirmLeave() {
  QPointer<GroupBody> self = this;
  const QString id = _group.id;
  openGroupConfirm(this, QStringLiteral("Leave group?"),
                   QStringLiteral("You will leave \"") + _group.name + QStringLiteral("\"."),
                   QStringLiteral("Leave"), [self, id](bool yes) {
                     if (!yes || !self) return;
                     startDetached(leaveTask(self, self->_router, self->_container, id));
                   });
}

void GroupBody::finishAnimations() {
  for (ProgressDot* d : findChildren<ProgressDot*>()) d->finishAnimation();
  for (StackedProgressBar* b : findChildren<StackedProgressBar*>()) b->finishAnimation();
  if (_detail) _detail->finishAnimations();
}

// ---- GroupScreen ----

GroupScreen::GroupScreen(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)), _router(router) {
  setObjectName(QStringLiteral("GroupScreen"));
  _stack = new QStackedLayout(this);
  _loading = new QWidget(this);
  auto* l = new QVBoxLayout(_loading);
  l->addWidget(new GroupSpinner(32, themeColors().primary, _loading), 0, Qt::AlignCenter);
  _stack->addWidget(_loading);
  _errorBox = new QWidget(this);
  auto* e = new QVBoxLayout(_errorBox);
  ProviderContainer* c = _container;
  e->addWidget(new AppErrorWidget(
      QStringLiteral("Could not load your groups."), [c] { c->invalidate(myGroupsProvider); }, _errorBox));
  _stack->addWidget(_errorBox);
  EmptyState::Options o;
  o.icon = MaterialIcon(kGroupsGlyph);
  o.title = QStringLiteral("Stay accountable together");
  o.message = QStringLiteral(
      "A group shares daily goals and shows everyone\u2019s progress side by side, so you keep each other on "
      "track. Create one and share the invite code, or join with a code a friend gave you.");
  o.actionLabel = QStringLiteral("Create or join a group");
  o.onAction = [this] { showCreateGroupSheet(this, _container); };
  _empty = new EmptyState(o, this);
  _empty->setObjectName(QStringLiteral("groupEmptyState"));
  _stack->addWidget(_empty);
  _body = new GroupBody(router, _container, this);
  _stack->addWidget(_body);

  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QShortcut::activated, this, [this] {
    if (_stack->currentWidget() == _body) _body->refresh();
  });
  _watcher = new ProviderWatcher(
      this, [this](WidgetRef& ref) { build(ref); }, _container);
  _watcher->rebuildNow();
}

QString GroupScreen::mode() const {
  QWidget* w = _stack->currentWidget();
  if (w == _loading) return QStringLiteral("loading");
  if (w == _errorBox) return QStringLiteral("error");
  if (w == _empty) return QStringLiteral("empty");
  return QStringLiteral("group");
}

void GroupScreen::rebuildNow() {
  _watcher->rebuildNow();
  _body->rebuildNow();
}

void GroupScreen::build(WidgetRef& ref) {
  const auto groups = ref.watch(myGroupsProvider);
  const std::optional<QString> selected = ref.watch(selectedGroupIdProvider);
  if (!groups.value()) {
    _stack->setCurrentWidget(groups.hasError() ? _errorBox : _loading);
    return;
  }
  if (groups.hasError()) {
    _stack->setCurrentWidget(_errorBox);
    return;
  }
  const std::vector<Group>& list = *groups.value();
  if (list.empty()) {
    _stack->setCurrentWidget(_empty);
    return;
  }
  const Group& shown = list[size_t(shownGroupIndex(list, selected))];
  // The header and the data agree: once the list is settled, the group shown becomes the selection.
  if (groups.hasData()) {
    if (const std::optional<QString> fix = selectionToFix(list, selected)) {
      ProviderContainer* container = _container;
      QPointer<GroupScreen> self = this;
      const QString id = *fix;
      QMetaObject::invokeMethod(
          this,
          [self, container, id] {
            if (self) container->notifier(selectedGroupIdProvider).select(id);
          },
          Qt::QueuedConnection);
    }
  }
  _body->setGroup(shown, selected && *selected == shown.id);
  _stack->setCurrentWidget(_body);
}

// ---- GroupDetailScreen ----

GroupDetailScreen::GroupDetailScreen(QString groupId, AppRouter* router, ProviderContainer* container,
                                     QWidget* parent)
    : QWidget(parent), _groupId(std::move(groupId)) {
  setObjectName(QStringLiteral("GroupDetailScreen"));
  // A page of its own over the one it was pushed on.
  setAutoFillBackground(true);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  ProviderContainer* c = &containerOr(container);
  _screen = new GroupScreen(router, c, this);
  col->addWidget(_screen);
  // After the first frame, when still there.
  QPointer<GroupDetailScreen> self = this;
  QMetaObject::invokeMethod(
      this,
      [self, c] {
        if (self && !self->_groupId.isEmpty()) c->notifier(selectedGroupIdProvider).select(self->_groupId);
      },
      Qt::QueuedConnection);
}

void showCreateGroupSheet(QWidget* context, ProviderContainer* container) {
  openCreateGroupSheet(context, container);
}

}  // namespace pm
