#include "features/group/presentation/group_sheets.h"

#include "core/di/container_or.h"
#include "core/extensions/seconds_format.h"
#include "core/utils/log.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/group_providers.h"
#include "features/group/presentation/group_widgets.h"
#include "features/settings/presentation/locations_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QValidator>
#include <QVariantAnimation>

namespace pm {

namespace {

constexpr char16_t kCopyGlyph = 0xE14D;  // content_copy
constexpr char16_t kLinkGlyph = 0xE157;  // link

// Letters become capitals as they are typed; nothing is refused here (the check runs on submit).
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

QWidget* fieldPage(QLineEdit* field, const QString& label, const QString& hint, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(6);
  field->setParent(page);
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  field->setMinimumHeight(44);
  col->addWidget(field);
  auto* h = plainLabel(hint, TextStyle::bodySmall, page);
  setLabelColor(h, themeColors().onSurfaceVariant);
  col->addWidget(h);
  col->addStretch(1);
  return page;
}

GroupActions& actionsOf(ProviderContainer* container) { return container->notifier(groupActionsProvider); }

Task<> createTask(QPointer<CreateGroupSheet> sheet, ProviderContainer* container, QString name,
                  std::function<void(bool)> onResult) {
  const std::optional<Group> group = co_await actionsOf(container).create(std::move(name));
  if (!sheet) co_return;
  onResult(group.has_value());
}

Task<> joinTask(QPointer<CreateGroupSheet> sheet, ProviderContainer* container, QString code,
                std::function<void(bool)> onResult) {
  const std::optional<Group> group = co_await actionsOf(container).join(std::move(code));
  if (!sheet) co_return;
  onResult(group.has_value());
}

}  // namespace

// ---- CreateGroupSheet ----

CreateGroupSheet::CreateGroupSheet(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)) {
  setObjectName(QStringLiteral("CreateGroupSheet"));
  const ThemeColors& c = themeColors();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 24);
  col->setSpacing(12);
  col->addWidget(plainLabel(QStringLiteral("Groups"), TextStyle::titleLarge, this, QFont::DemiBold));
  auto* line = plainLabel(QStringLiteral("Share goals with friends and keep each other accountable."),
                          TextStyle::bodyMedium, this);
  line->setWordWrap(true);
  setLabelColor(line, c.onSurfaceVariant);
  col->addWidget(line);

  _tabs = new QTabBar(this);
  _tabs->setObjectName(QStringLiteral("groupTabs"));
  _tabs->addTab(QStringLiteral("Create"));
  _tabs->addTab(QStringLiteral("Join"));
  _tabs->setExpanding(true);
  _tabs->setDrawBase(false);
  // The current tab in the primary colour over an underline, as in both themes' tab bars.
  _tabs->setStyleSheet(QStringLiteral("QTabBar::tab { background: transparent; border: none; padding: 10px 8px;"
                                      " border-bottom: 2px solid %1; color: %2; }"
                                      "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; }")
                           .arg(c.outlineVariant.name(), c.onSurfaceVariant.name(), c.primary.name()));
  col->addWidget(_tabs);

  _pages = new QStackedWidget(this);
  _pages->setFixedHeight(96);
  _name = new QLineEdit;
  _name->setObjectName(QStringLiteral("groupName"));
  _code = new QLineEdit;
  _code->setObjectName(QStringLiteral("inviteCode"));
  _code->setValidator(new UpperCaseValidator(_code));
  _code->setInputMethodHints(Qt::ImhUppercaseOnly);
  _pages->addWidget(fieldPage(_name, QStringLiteral("Group name"),
                              QStringLiteral("You\u2019ll get an invite code to share after creating."),
                              _pages));
  _pages->addWidget(fieldPage(_code, QStringLiteral("Invite code (6 chars)"),
                              QStringLiteral("Ask a group member to send you their code."), _pages));
  col->addWidget(_pages);

  _error = plainLabel(QString(), TextStyle::bodyMedium, this);
  _error->setObjectName(QStringLiteral("groupSheetError"));
  _error->setWordWrap(true);
  setLabelColor(_error, c.error);
  _error->hide();
  col->addWidget(_error);

  _button = new QPushButton(this);
  _button->setObjectName(QStringLiteral("groupSheetButton"));
  setButtonKind(_button, "filled");
  _button->setMinimumHeight(44);
  auto* inside = new QHBoxLayout(_button);
  inside->setContentsMargins(0, 0, 0, 0);
  _spinner = new GroupSpinner(18, c.onPrimary, _button);
  _spinner->hide();
  inside->addWidget(_spinner, 0, Qt::AlignCenter);
  col->addWidget(_button);

  connect(_tabs, &QTabBar::currentChanged, this, &CreateGroupSheet::showTab);
  connect(_tabs, &QTabBar::tabBarClicked, this, [this](int) { setError(QString()); });
  connect(_button, &QPushButton::clicked, this, [this] {
    setError(QString());
    submit();
  });
  connect(_name, &QLineEdit::returnPressed, this, &CreateGroupSheet::create);
  connect(_code, &QLineEdit::returnPressed, this, &CreateGroupSheet::join);

  QPointer<CreateGroupSheet> self = this;
  _busyWatch = _container->listen(
      groupActionsProvider,
      [self](const GroupActionState& state) {
        if (self) self->showBusy(state.isLoading());
      },
      false, [](std::exception_ptr) {});
  showBusy(_container->read(groupActionsProvider).isLoading());
  showTab(0);
}

QString CreateGroupSheet::errorText() const { return _error->isHidden() ? QString() : _error->text(); }

void CreateGroupSheet::showTab(int index) {
  _pages->setCurrentIndex(index);
  if (!_busy) _button->setText(index == 1 ? QStringLiteral("Join") : QStringLiteral("Create"));
  (index == 1 ? _code : _name)->setFocus();
}

void CreateGroupSheet::showBusy(bool busy) {
  _busy = busy;
  _button->setEnabled(!busy);
  _spinner->setVisible(busy);
  _button->setText(busy ? QString()
                        : (_tabs->currentIndex() == 1 ? QStringLiteral("Join") : QStringLiteral("Create")));
}

void CreateGroupSheet::setError(const QString& text) {
  _error->setText(text);
  _error->setVisible(!text.isEmpty());
}

void CreateGroupSheet::submit() {
  if (_tabs->currentIndex() == 1) join();
  else create();
}

void CreateGroupSheet::create() {
  const QString name = _name->text().trimmed();
  if (name.isEmpty()) {
    setError(QStringLiteral("Enter a group name"));
    return;
  }
  QPointer<CreateGroupSheet> self = this;
  auto onResult = [self](bool created) {
    if (created) Q_EMIT self->finished();
    else self->setError(QStringLiteral("Failed to create group"));
  };
  startDetached(createTask(self, _container, name, onResult));
}

void CreateGroupSheet::join() {
  const InviteCodeCheck check = checkInviteCode(_code->text());
  if (!check.code) {
    setError(check.error);
    return;
  }
  QPointer<CreateGroupSheet> self = this;
  auto onResult = [self](bool joined) {
    if (joined) Q_EMIT self->finished();
    else self->setError(QStringLiteral("Code not found"));
  };
  startDetached(joinTask(self, _container, *check.code, onResult));
}

BottomSheet* openCreateGroupSheet(QWidget* context, ProviderContainer* container) {
  auto* content = new CreateGroupSheet(container);
  auto* sheet = new BottomSheet(context, content);
  QObject::connect(content, &CreateGroupSheet::finished, sheet, &BottomSheet::finish);
  sheet->open();
  content->nameField()->setFocus();
  return sheet;
}

// ---- GoalChip ----

GoalChip::GoalChip(QWidget* parent) : QWidget(parent), _fade(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("goalChip"));
  setCursor(Qt::PointingHandCursor);
  _fade->setDuration(kFadeMs);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _opacity = v.toDouble();
    update();
  });
}

void GoalChip::setMinutes(int minutes) {
  _text = SecondsFormat::toHourMin(minutes);
  updateGeometry();
  update();
}

void GoalChip::setOn(bool on, bool animate) {
  const double target = on ? 1.0 : 0.35;
  _fade->stop();
  if (!animate || AppTheme::reduceMotion() || !isVisible()) {
    _opacity = target;
    update();
    return;
  }
  _fade->setStartValue(_opacity);
  _fade->setEndValue(target);
  _fade->start();
}

QSize GoalChip::sizeHint() const {
  const QFontMetrics fm(AppTheme::current().font(TextStyle::labelLarge, QFont::Bold));
  return {std::max(64, fm.horizontalAdvance(_text) + 28), 34};
}

void GoalChip::paintEvent(QPaintEvent*) {
  const ThemeColors& c = themeColors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(_opacity);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(c.primary, 0.12));
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 17, 17);
  p.setFont(AppTheme::current().font(TextStyle::labelLarge, QFont::Bold));
  p.setPen(c.primary);
  p.drawText(rect(), Qt::AlignCenter, _text);
}

void GoalChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
    Q_EMIT clicked();
}

// ---- GroupSettingsSheet ----

namespace {

// Runs the plan one action after another; stops at the first that fails and returns its message.
Task<> saveGoals(QPointer<GroupSettingsSheet> sheet, ProviderContainer* container,
                 std::vector<GoalSaveStep> steps, std::function<void(QString)> onFailed,
                 std::function<void()> onDone) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const GoalSaveStep step = steps[i];
    if (step.action == GoalSaveStep::Action::upsert) co_await actionsOf(container).upsertRule(step.rule);
    else co_await actionsOf(container).deleteRule(step.ruleId);
    const GroupActionState state = container->read(groupActionsProvider);
    if (state.hasError()) {
      logLine(QStringLiteral("[group] saving the goals failed: ") + state.errorText());
      if (sheet) onFailed(state.errorText());
      co_return;
    }
  }
  if (sheet) onDone();
}

// The sheet is gone by the time this ends: a failure is told over the page that opened it.
Task<> deleteGroupTask(QPointer<QWidget> anchor, ProviderContainer* container, QString groupId) {
  co_await actionsOf(container).deleteGroup(groupId);
  const GroupActionState state = container->read(groupActionsProvider);
  if (state.hasError() && anchor)
    showSnackBar(anchor, QStringLiteral("Could not delete the group: ") + state.errorText());
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  return plainLabel(text, TextStyle::titleSmall, parent, QFont::DemiBold);
}

class CodeTile : public QFrame {
 public:
  CodeTile(const QString& code, std::function<void()> onTap, QWidget* parent)
      : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("inviteCodeTile"));
    setCursor(Qt::PointingHandCursor);
    const ThemeColors& c = themeColors();
    setStyleSheet(QStringLiteral("#inviteCodeTile { background: %1; border-radius: 12px; }")
                      .arg(c.surfaceContainerHigh.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    auto* text = plainLabel(code, TextStyle::titleLarge, this, QFont::Bold);
    text->setObjectName(QStringLiteral("inviteCodeText"));
    QFont f = text->font();
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    text->setFont(f);
    setLabelColor(text, c.primary);
    row->addWidget(text, 1);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        materialIconPixmap(MaterialIcon(kCopyGlyph), c.onSurfaceVariant, 18, devicePixelRatioF()));
    row->addWidget(icon);
    auto* word = plainLabel(QStringLiteral("copy"), TextStyle::labelMedium, this);
    setLabelColor(word, c.onSurfaceVariant);
    row->addWidget(word);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

GroupSettingsSheet::GroupSettingsSheet(Group group, std::vector<GroupRule> goals,
                                       std::function<void()> onLeave, ProviderContainer* container,
                                       QWidget* parent)
    : QWidget(parent),
      _container(&containerOr(container)),
      _group(std::move(group)),
      _goals(std::move(goals)),
      _onLeave(std::move(onLeave)),
      _state(goalSheetState(_goals)) {
  setObjectName(QStringLiteral("GroupSettingsSheet"));
  const ThemeColors& c = themeColors();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, kGrabHeight, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("groupSettingsList"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 4, 8);
  col->setSpacing(10);
  col->addWidget(plainLabel(QStringLiteral("Group settings"), TextStyle::titleLarge, body, QFont::DemiBold));

  col->addSpacing(4);
  col->addWidget(sectionTitle(QStringLiteral("Invite"), body));
  auto* inviteLine = plainLabel(QStringLiteral("Share this code so others can join from the Join tab."),
                                TextStyle::bodySmall, body);
  inviteLine->setWordWrap(true);
  setLabelColor(inviteLine, c.onSurfaceVariant);
  col->addWidget(inviteLine);
  QPointer<GroupSettingsSheet> self = this;
  const QString code = _group.inviteCode;
  _codeTile = new CodeTile(
      code,
      [self, code] {
        if (!self) return;
        QGuiApplication::clipboard()->setText(code);
        showSnackBar(self, QStringLiteral("Invite code copied"), Millis(2000));
      },
      body);
  col->addWidget(_codeTile);
  _link = new QPushButton(QStringLiteral("Copy invite link"), body);
  _link->setObjectName(QStringLiteral("inviteLinkButton"));
  setButtonKind(_link, "outlined");
  _link->setFixedHeight(44);
  _link->setIcon(QIcon(materialIconPixmap(MaterialIcon(kLinkGlyph), c.primary, 18, devicePixelRatioF())));
  const std::optional<QString> link = invitationLink(invitationLinkBase(), code);
  _link->setEnabled(link.has_value());
  connect(_link, &QPushButton::clicked, this, [this, link] {
    if (!link) return;
    QGuiApplication::clipboard()->setText(*link);
    showSnackBar(this, QStringLiteral("Invite link copied"), Millis(2000));
  });
  col->addWidget(_link);

  col->addSpacing(4);
  col->addWidget(sectionTitle(QStringLiteral("Goals"), body));
  _goalsHint = plainLabel(QString(), TextStyle::bodySmall, body);
  _goalsHint->setObjectName(QStringLiteral("goalsHint"));
  _goalsHint->setWordWrap(true);
  setLabelColor(_goalsHint, c.onSurfaceVariant);
  col->addWidget(_goalsHint);
  for (GroupRuleKind kind : allGroupRuleKinds) {
    auto* row = new QHBoxLayout;
    auto* sw = new SwitchButton(body);
    sw->setObjectName(QStringLiteral("goalSwitch"));
    sw->setFixedSize(sw->sizeHint());
    auto* label = plainLabel(goalHeading(kind), TextStyle::bodyLarge, body);
    auto* chip = new GoalChip(body);
    row->addWidget(sw);
    row->addWidget(label, 1);
    row->addWidget(chip);
    col->addLayout(row);
    _switches[kind] = sw;
    _labels[kind] = label;
    _chips[kind] = chip;
    connect(sw, &QAbstractButton::toggled, this, [this, kind](bool on) { setGoalOn(kind, on); });
    connect(chip, &GoalChip::clicked, this, [this, kind] {
      if (_admin && _state.enabled[kind]) pickTime(kind);
    });
  }

  _error = plainLabel(QString(), TextStyle::bodyMedium, body);
  _error->setObjectName(QStringLiteral("groupSettingsError"));
  _error->setWordWrap(true);
  setLabelColor(_error, c.error);
  _error->hide();
  col->addWidget(_error);

  _save = new QPushButton(QStringLiteral("Save"), body);
  _save->setObjectName(QStringLiteral("saveGoals"));
  setButtonKind(_save, "filled");
  _save->setMinimumHeight(44);
  connect(_save, &QPushButton::clicked, this, &GroupSettingsSheet::save);
  col->addWidget(_save);

  _leave = new QPushButton(QStringLiteral("Leave group"), body);
  _leave->setObjectName(QStringLiteral("leaveGroup"));
  setButtonKind(_leave, "text");
  _leave->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(c.error.name()));
  connect(_leave, &QPushButton::clicked, this, [this] {
    std::function<void()> leave = _onLeave;
    Q_EMIT closeRequested();
    if (leave) leave();
  });
  col->addWidget(_leave);

  _delete = new QPushButton(QStringLiteral("Delete group"), body);
  _delete->setObjectName(QStringLiteral("deleteGroup"));
  setButtonKind(_delete, "text");
  _delete->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(c.error.name()));
  connect(_delete, &QPushButton::clicked, this, &GroupSettingsSheet::confirmDelete);
  col->addWidget(_delete);
  col->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll);

  _adminWatch = _container->listen(
      iAmGroupAdminProvider,
      [self](bool admin) {
        if (self) self->applyAdmin(admin);
      },
      false, [](std::exception_ptr) {});
  applyAdmin(_container->read(iAmGroupAdminProvider));
  // Only the creator sees "Delete group", whether or not still an admin.
  auto showDelete = [self](const AsyncValue<std::optional<AppUser>>& auth) {
    if (!self) return;
    const std::optional<AppUser> me = auth.value().value_or(std::nullopt);
    self->_delete->setVisible(me && !me->id.isEmpty() && me->id == self->_group.createdBy);
  };
  _authWatch = _container->listen(authStateProvider, showDelete, false, [](std::exception_ptr) {});
  showDelete(_container->read(authStateProvider));
}

SwitchButton* GroupSettingsSheet::goalSwitch(GroupRuleKind kind) const { return _switches.at(kind); }
GoalChip* GroupSettingsSheet::goalChip(GroupRuleKind kind) const { return _chips.at(kind); }
QString GroupSettingsSheet::errorText() const { return _error->isHidden() ? QString() : _error->text(); }
QString GroupSettingsSheet::goalsHint() const { return _goalsHint->text(); }

void GroupSettingsSheet::applyAdmin(bool admin) {
  _admin = admin;
  _goalsHint->setText(admin ? QStringLiteral("Toggle a category on and set the target everyone aims for.")
                            : QStringLiteral("Only a group admin can change these goals."));
  _save->setVisible(admin);
  refreshRows();
}

void GroupSettingsSheet::refreshRows() {
  const ThemeColors& c = themeColors();
  for (GroupRuleKind kind : allGroupRuleKinds) {
    const bool on = _state.enabled[kind];
    SwitchButton* sw = _switches[kind];
    const QSignalBlocker block(sw);
    sw->setChecked(on);
    sw->setEnabled(_admin);
    setLabelColor(_labels[kind], on ? c.onSurface : withAlpha(c.onSurface, 0.4));
    _chips[kind]->setMinutes(_state.targets[kind]);
    _chips[kind]->setOn(on);
    _chips[kind]->setEnabled(on && _admin);
    _chips[kind]->setCursor(on && _admin ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
}

void GroupSettingsSheet::setGoalOn(GroupRuleKind kind, bool on) {
  _state.enabled[kind] = on;
  refreshRows();
}

void GroupSettingsSheet::setPickedMinutes(GroupRuleKind kind, int minutes) {
  if (minutes <= 0) return;
  _state.targets[kind] = minutes;
  refreshRows();
}

void GroupSettingsSheet::pickTime(GroupRuleKind kind) {
  ScrollTimePickerOptions options;
  options.maxHours = maxTargetHours(kind);
  options.minuteStep = 5;
  QPointer<GroupSettingsSheet> self = this;
  openScrollTimePicker(this, _state.targets[kind], options, [self, kind](std::optional<int> minutes) {
    if (self && minutes) self->setPickedMinutes(kind, *minutes);
  });
}

void GroupSettingsSheet::save() {
  if (_saving) return;
  _saving = true;
  _save->setEnabled(false);
  _error->hide();
  QPointer<GroupSettingsSheet> self = this;
  auto onFailed = [self](QString message) {
    self->_saving = false;
    self->_save->setEnabled(true);
    self->_error->setText(QStringLiteral("Could not save the goals: ") + message);
    self->_error->show();
  };
  auto onDone = [self] { Q_EMIT self->closeRequested(); };
  startDetached(saveGoals(self, _container, goalSavePlan(_group, _goals, _state), onFailed, onDone));
}

void GroupSettingsSheet::confirmDelete() {
  QPointer<GroupSettingsSheet> self = this;
  QPointer<QWidget> anchor = parentWidget() ? parentWidget()->window() : window();
  const QString id = _group.id;
  ProviderContainer* container = _container;
  openGroupConfirm(this, QStringLiteral("Delete group?"),
                   QStringLiteral("This will permanently delete \"") + _group.name +
                       QStringLiteral("\" and remove all members."),
                   QStringLiteral("Delete"), [self, anchor, id, container](bool yes) {
                     if (!yes || !self) return;
                     Q_EMIT self->closeRequested();
                     startDetached(deleteGroupTask(anchor, container, id));
                   });
}

void GroupSettingsSheet::fitHeight(double fraction) {
  QWidget* win = window();
  if (!win || win == this) return;
  _fraction = std::clamp(fraction, kOpenFraction, kMaxFraction);
  // The sheet's panel adds its margins (about 34 px) around this content.
  setFixedHeight(std::max(160, int(win->height() * _fraction) - 34));
  if (auto* sheet = qobject_cast<BottomSheet*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
    QResizeEvent relayout(sheet->size(), sheet->size());
    QApplication::sendEvent(sheet, &relayout);
  }
}

void GroupSettingsSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fitHeight(_fraction);
}

void GroupSettingsSheet::paintEvent(QPaintEvent*) {
  // The grab bar.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(themeColors().onSurfaceVariant, 0.4));
  p.drawRoundedRect(QRectF(width() / 2.0 - 18, 6, 36, 4), 2, 2);
}

void GroupSettingsSheet::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && event->position().y() < kGrabHeight)
    _dragFrom = event->globalPosition().toPoint().y();
  QWidget::mousePressEvent(event);
}

void GroupSettingsSheet::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragFrom || !window()) return QWidget::mouseMoveEvent(event);
  const int dy = *_dragFrom - event->globalPosition().toPoint().y();
  _dragFrom = event->globalPosition().toPoint().y();
  fitHeight(_fraction + double(dy) / std::max(1, window()->height()));
}

void GroupSettingsSheet::mouseReleaseEvent(QMouseEvent* event) {
  _dragFrom.reset();
  QWidget::mouseReleaseEvent(event);
}

BottomSheet* openGroupSettingsSheet(QWidget* context, Group group, std::vector<GroupRule> goals,
                                    std::function<void()> onLeave, ProviderContainer* container) {
  auto* content = new GroupSettingsSheet(std::move(group), std::move(goals), std::move(onLeave), container);
  auto* sheet = new BottomSheet(context, content);
  sheet->setHandleVisible(false);
  QObject::connect(content, &GroupSettingsSheet::closeRequested, sheet, &BottomSheet::finish);
  sheet->open();
  return sheet;
}

}  // namespace pm
