#include "features/home/presentation/home_screen.h"

#include "core/constants/route_paths.h"
#include "core/di/container_or.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/widgets/provider_watcher.h"
#include "core/widgets/ui_helpers.h"
#include "core/widgets/update_banner.h"
#include "core/widgets/user_avatar.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/deep_link_service.h"
#include "features/group/application/group_providers.h"
#include "features/group/presentation/group_widgets.h"
#include "features/group/presentation/pull_to_refresh.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/presentation/edit_profile_sheet.h"
#include "features/home/presentation/group_list_section.h"
#include "features/home/presentation/today_timeline.h"
#include "features/planning/presentation/planning_week_preview.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/sport/application/sport_notifier.h"
#include "features/stats/application/stats_providers.h"
#include "features/timer/application/timer_running.h"
#include "features/timer/presentation/focus_mode_card.h"
#include "features/timer/presentation/study_start_button.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace pm {

namespace {

constexpr char16_t kSettingsGlyph = 0xE8B8;  // "settings"
constexpr int kPromptNameWidth = 280;

QScrollArea* listArea(QWidget* parent, const char* name, QVBoxLayout** column, QMargins margins) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(QLatin1String(name));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(area);
  content->setObjectName(QLatin1String(name) + QStringLiteral("Content"));
  *column = new QVBoxLayout(content);
  (*column)->setContentsMargins(margins);
  (*column)->setSpacing(16);
  (*column)->addStretch(1);
  area->setWidget(content);
  return area;
}

}  // namespace

// A 1-pixel line in the theme's outline colour, painted (no style sheet of its own).
class ColumnDivider : public QWidget {
 public:
  explicit ColumnDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeColumnDivider"));
    setFixedWidth(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), themeColors().outlineVariant);
  }
};

// ---- HomePromptDialog ----

HomePromptDialog::HomePromptDialog(Options options, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("homePrompt"));
  setWindowTitle(options.title);
  QFrame* surface = dialogSurface(this, 320);
  surface->setMaximumWidth(440);
  auto* col = new QVBoxLayout(surface);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(16);
  auto* title = plainLabel(options.title, TextStyle::headlineSmall, surface);
  title->setObjectName(QStringLiteral("promptTitle"));
  col->addWidget(title);
  // Group names come from other users: plain text, wrapped.
  _message = plainLabel(options.message, TextStyle::bodyMedium, surface);
  _message->setObjectName(QStringLiteral("promptMessage"));
  _message->setWordWrap(true);
  setLabelColor(_message, themeColors().onSurfaceVariant);
  col->addWidget(_message);
  if (options.fieldHint) {
    _field = new QLineEdit(surface);
    _field->setObjectName(QStringLiteral("promptField"));
    _field->setPlaceholderText(*options.fieldHint);
    _field->setMinimumHeight(44);
    col->addWidget(_field);
    connect(_field, &QLineEdit::returnPressed, this, &QDialog::accept);
  }
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  _cancel = new QPushButton(options.cancelLabel, surface);
  _cancel->setObjectName(QStringLiteral("promptCancel"));
  setButtonKind(_cancel, "text");
  _accept = new QPushButton(options.acceptLabel, surface);
  _accept->setObjectName(QStringLiteral("promptAccept"));
  setButtonKind(_accept, "filled");
  _cancel->setAutoDefault(false);
  _accept->setAutoDefault(false);
  actions->addWidget(_cancel);
  actions->addWidget(_accept);
  col->addLayout(actions);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_accept, &QPushButton::clicked, this, &QDialog::accept);
  if (_field) _field->setFocus();
}

// ---- HomeScreen ----

HomeScreen::Layout HomeScreen::layoutFor(int windowWidth, bool timerRunning) {
  return !timerRunning && windowWidth >= kTwoColumnMinWidth ? Layout::twoColumns : Layout::singleColumn;
}

HomeScreen::HomeScreen(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)), _router(router) {
  setObjectName(QStringLiteral("HomeScreen"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  _appBar = new QWidget(this);
  _appBar->setObjectName(QStringLiteral("homeAppBar"));
  _appBar->setFixedHeight(kAppBarHeight);
  auto* bar = new QHBoxLayout(_appBar);
  bar->setContentsMargins(16, 0, 12, 0);
  bar->setSpacing(0);
  AvatarLook look;
  look.radius = 18;
  look.initials = QStringLiteral("?");
  _avatar = new UserAvatar(look, _appBar, _container);
  _avatar->setObjectName(QStringLiteral("homeAvatar"));
  _avatar->setCursor(Qt::PointingHandCursor);
  _avatar->setToolTip(QStringLiteral("Edit profile"));
  _avatar->installEventFilter(this);
  bar->addWidget(_avatar);
  bar->addSpacing(10);
  bar->addWidget(new FocusModePill(_container, _appBar));
  bar->addStretch(1);
  _settings = new QToolButton(_appBar);
  _settings->setObjectName(QStringLiteral("homeSettingsButton"));
  _settings->setToolTip(QStringLiteral("Settings"));
  _settings->setAutoRaise(true);
  _settings->setText(QString(QChar(kSettingsGlyph)));
  _settings->setFont(materialIconFont(24));
  _settings->setCursor(Qt::PointingHandCursor);
  connect(_settings, &QToolButton::clicked, this, [this] {
    if (_router) _router->push(QString(route_paths::settings));
  });
  bar->addWidget(_settings);
  root->addWidget(_appBar);

  _body = new QWidget(this);
  auto* row = new QHBoxLayout(_body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _main = new QWidget(_body);
  _main->setObjectName(QStringLiteral("homeMainColumn"));
  auto* mainCol = new QVBoxLayout(_main);
  mainCol->setContentsMargins(0, 0, 0, 0);
  mainCol->setSpacing(0);
  _list = listArea(_main, "homeList", &_listColumn, QMargins(20, 8, 20, kPanelRoom));
  mainCol->addWidget(_list, 1);
  _panelSlot = new QWidget(_main);
  _panelSlot->setFixedHeight(StudyStartButton::kClosedHeight);
  mainCol->addWidget(_panelSlot);
  row->addWidget(_main, 1);
  _divider = new ColumnDivider(_body);
  row->addWidget(_divider);
  _side = listArea(_body, "homeSideList", &_sideColumn, QMargins(16, 8, 16, 24));
  _side->setFixedWidth(kSideColumnWidth);
  row->addWidget(_side);
  root->addWidget(_body, 1);

  int at = 0;
  _listColumn->insertWidget(at++, new UpdateBanner(_list->widget(), _container));
  _listColumn->insertWidget(at++, new TodayTimeline(_container, _list->widget()));
  _listColumn->insertWidget(at++, new PlanningWeekPreview(_router, _container, _list->widget()));
  // Placed in the column it starts in: moving it later styles every card again.
  const bool startsWide =
      layoutFor(windowWidth(), _container->read(timerRunningProvider)) == Layout::twoColumns;
  QScrollArea* groupsArea = startsWide ? _side : _list;
  _groups = new GroupListSection(_router, _container, groupsArea->widget());
  if (startsWide) {
    _sideColumn->insertWidget(0, _groups);
  } else {
    _listColumn->insertWidget(at++, _groups);
  }

  // Over the bottom of the main column: in one column it floats over the list, in two it fills the slot.
  _panel = new StudyStartButton(_router, _container, _main);

  new PullToRefresh(_list, [this] { refresh(); });
  new PullToRefresh(_side, [this] { refresh(); });
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QShortcut::activated, this, &HomeScreen::refresh);

  _watcher = new ProviderWatcher(
      this, [this](WidgetRef& ref) { build(ref); }, _container);
  // Only changes start the study-spot prompt; one pending at the first build is not asked about.
  QPointer<HomeScreen> self = this;
  _watcher->ref().listen(pendingLocationNameProvider, [self](const std::optional<PendingLocationName>& spot) {
    if (self && spot) self->askLocationName(*spot);
  });
  _watcher->ref().listen(pendingInviteStateProvider, [self](const std::optional<PendingInvite>& invite) {
    if (self && invite) self->handleInvite();
  });
  _watcher->rebuildNow();
}

HomeScreen::~HomeScreen() = default;

int HomeScreen::buildCount() const { return _watcher->buildCount(); }

bool HomeScreen::showsAppBar() const { return !_appBar->isHidden(); }

int HomeScreen::windowWidth() const { return window() ? window()->width() : width(); }

void HomeScreen::build(WidgetRef& ref) {
  _running = ref.watch(timerRunningProvider);
  const std::optional<AppUser> user = currentAuthUser(ref.watch(authStateProvider));
  const FocusMode mode =
      ref.watch(homeProvider.select([](const CategorySettings& s) { return s.focusMode(); }));
  AvatarLook look = _avatar->look();
  look.imageUrl = user ? user->avatarUrl : QString();
  look.initials = user ? user->initial() : QStringLiteral("?");
  look.focusMode = mode;
  _avatar->setLook(look);
  arrange();
  // An invitation that is pending now is handled after this build, if the screen is still there.
  if (ref.read(pendingInviteStateProvider)) {
    QMetaObject::invokeMethod(this, &HomeScreen::handleInvite, Qt::QueuedConnection);
  }
}

void HomeScreen::arrange() {
  const Layout next = layoutFor(windowWidth(), _running);
  const bool barShown = !_running;
  if (_arranged && next == _layout && showsAppBar() == barShown) return;
  _arranged = true;
  _layout = next;
  _appBar->setVisible(barShown);
  const bool two = next == Layout::twoColumns;
  _divider->setVisible(two);
  _side->setVisible(two);
  _panelSlot->setVisible(two);
  QMargins margins = _listColumn->contentsMargins();
  margins.setBottom(two ? 16 : kPanelRoom);
  _listColumn->setContentsMargins(margins);
  if (two && _groups->parentWidget() != _side->widget()) {
    _listColumn->removeWidget(_groups);
    _sideColumn->insertWidget(0, _groups);
  } else if (!two && _groups->parentWidget() != _list->widget()) {
    _sideColumn->removeWidget(_groups);
    _listColumn->insertWidget(_listColumn->count() - 1, _groups);
  }
  _groups->show();
}

void HomeScreen::refresh() {
  // In this order, and without waiting for any of them.
  _container->invalidate(studyProgressProvider);
  _container->invalidate(sleepProgressProvider);
  _container->invalidate(sportProgressProvider);
  _container->invalidate(screenTimeProgressProvider);
  _container->invalidate(todayTimelineProvider);
  _container->invalidate(weekTimelineProvider);
}

void HomeScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The layout follows the window's width, which the shell's sidebar does not take from.
  if (window() != _window) {
    if (_window && _window != this) _window->removeEventFilter(this);
    _window = window();
    if (_window != this) _window->installEventFilter(this);
  }
  arrange();
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

bool HomeScreen::isBackInput(QEvent* event) const {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Back) return true;
      return key->key() == Qt::Key_Left && (key->modifiers() & Qt::AltModifier);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return static_cast<QMouseEvent*>(event)->button() == Qt::BackButton;
    default: return false;
  }
}

bool HomeScreen::event(QEvent* event) {
  // While a timer runs the route refuses to pop: the back keys and button stop here.
  if (_running && isBackInput(event)) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && event->type() == QEvent::Resize) arrange();
  if (watched == _avatar && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && _avatar->rect().contains(mouse->position().toPoint())) {
      showEditProfileSheet(this, _container);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

HomePromptDialog* HomeScreen::openPrompt(HomePromptDialog::Options options,
                                         std::function<void(bool, QString)> done) {
  auto* dialog = new HomePromptDialog(std::move(options), window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
    done(result == QDialog::Accepted, dialog->field() ? dialog->field()->text() : QString());
  });
  dialog->adjustSize();
  QWidget* over = window();
  const QPoint centre = over->mapToGlobal(over->rect().center());
  dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
  dialog->open();
  if (dialog->field()) dialog->field()->setFocus();
  Q_EMIT promptOpened(dialog);
  return dialog;
}

void HomeScreen::askLocationName(PendingLocationName spot) {
  ProviderContainer* container = _container;
  HomePromptDialog::Options options;
  options.title = QStringLiteral("Name this study spot?");
  options.message = QString::number(spot.count) + QStringLiteral(" sessions happened around the same place.");
  options.fieldHint = QStringLiteral("e.g. Library, Home desk");
  options.cancelLabel = QStringLiteral("Not now");
  options.acceptLabel = QStringLiteral("Save");
  openPrompt(options, [container, spot](bool saved, QString text) {
    const QString name = saved ? text.trimmed() : QString();
    if (name.isEmpty()) {
      // Not asked again for this spot until the location service raises it again.
      container->notifier(pendingLocationNameProvider).setState(std::nullopt);
      return;
    }
    startDetached(container->read(locationServiceProvider)->nameCluster(name, spot.lat, spot.lon));
  });
}

void HomeScreen::handleInvite() {
  const std::optional<PendingInvite> invite = _container->read(pendingInviteStateProvider);
  if (!invite) return;
  // Cleared first, so that the next build does not ask again.
  _container->notifier(pendingInviteStateProvider).clear();
  if (invite->alreadyMember) {
    openGroup(_router, _container, invite->group.id);
    return;
  }
  HomePromptDialog::Options options;
  options.title = QStringLiteral("Join group?");
  // A group name comes from another user: plain text, cut with an ellipsis to one line of the dialog.
  const QString name = QFontMetrics(AppTheme::current().font(TextStyle::bodyMedium))
                           .elidedText(invite->group.name.simplified(), Qt::ElideRight, kPromptNameWidth);
  options.message = QStringLiteral("Join \"") + name + QStringLiteral("\" and study together?");
  options.cancelLabel = QStringLiteral("Cancel");
  options.acceptLabel = QStringLiteral("Join");
  QPointer<AppRouter> router = _router;
  ProviderContainer* container = _container;
  const Group group = invite->group;
  openPrompt(options, [router, container, group](bool join, QString) {
    if (join) startDetached(joinTask(router, container, group));
  });
}

Task<> HomeScreen::joinTask(QPointer<AppRouter> router, ProviderContainer* container, Group group) {
  const std::optional<Group> joined = co_await container->notifier(groupActionsProvider).joinGroup(group);
  // A failed join ends here without a message.
  if (!joined) co_return;
  container->invalidate(myGroupsProvider);
  container->invalidate(groupGlimpseProvider);
  openGroup(router, container, group.id);
}

void HomeScreen::openGroup(AppRouter* router, ProviderContainer* container, const QString& groupId) {
  container->notifier(selectedGroupIdProvider).select(groupId);
  if (router) router->go(QStringLiteral("/home/group/") + groupId);
}

}  // namespace pm
