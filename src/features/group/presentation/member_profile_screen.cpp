#include "features/group/presentation/member_profile_screen.h"

#include "core/domain/limit_color.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/overflow_progress_bar.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/group/application/group_providers.h"
#include "features/group/presentation/member_avatar.h"
#include "features/home/presentation/progress_dot.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pm {

namespace {

constexpr char16_t kBackGlyph = 0xE5C4;         // Material Icons "arrow_back"
constexpr char16_t kAdminGlyph = 0xE8E8;        // "verified_user"
constexpr char16_t kRemoveAdminGlyph = 0xE7FD;  // "person"
constexpr char16_t kRemoveGlyph = 0xE7FE;       // "person_remove" stand-in: "person_add_disabled"

IconGlyph firstTierIcon(TrackingCategory category) { return TrackingCategoryX::tierIcon(category, 0); }

// A one-line label that cuts its text with an ellipsis to the width it gets.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(QString text, QWidget* parent) : QLabel(parent), _full(std::move(text)) {
    setTextFormat(Qt::PlainText);
    setMinimumWidth(20);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(_full);
    QLabel::setText(_full);
  }
  QString fullText() const { return _full; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    QLabel::setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
  }

 private:
  QString _full;
};

DotInputs dotFor(TrackingCategory category, double progress, double size, std::optional<CategoryLevel> level,
                 QString title) {
  DotInputs d;
  d.progress = progress;
  d.color = TrackingCategoryX::color(category);
  d.streak = 0;
  d.size = size;
  d.icon = firstTierIcon(category);
  d.tracked = true;
  d.limit = category == TrackingCategory::screenTime;
  d.level = level;
  d.category = category;
  d.title = std::move(title);
  return d;
}

QPushButton* outlinedButton(char16_t glyph, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  setButtonKind(button, "outlined");
  button->setIcon(
      QIcon(materialIconPixmap(MaterialIcon(glyph), themeColors().primary, 18, parent->devicePixelRatioF())));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

}  // namespace

// ProfileBlockCard

ProfileBlockCard::ProfileBlockCard(const ProfileBlock& block, QWidget* parent)
    : QFrame(parent), _block(block) {
  setObjectName(QStringLiteral("profileBlock_") + TrackingCategoryX::name(block.category));
  setProperty("pmCard", true);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(8);

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* icon = new QLabel(this);
  icon->setPixmap(IconRef::of(firstTierIcon(block.category)).pixmap(block.color, 20, devicePixelRatioF()));
  head->addWidget(icon);
  auto* label = new QLabel(profileCategoryLabel(block.category), this);
  label->setTextFormat(Qt::PlainText);
  styleLabel(label, TextStyle::titleSmall, QFont::DemiBold);
  head->addWidget(label, 1);
  col->addLayout(head);

  const QColor barColor = block.limit ? QColor::fromRgba(limitColor(block.fraction)) : block.color;
  auto* bar = new OverflowProgressBar(block.fraction, barColor, 8);
  const ProfileBlock b = block;
  auto* overlay = new InfoOverlay(
      bar,
      [b] {
        InfoBubbleContent::Options o;
        o.color = b.color;
        o.icon = IconRef::of(firstTierIcon(b.category));
        o.title = profileCategoryLabel(b.category);
        if (!b.summary.isEmpty()) o.detail = b.summary;
        o.percent = static_cast<int>(std::lround(b.fraction * 100));
        return new InfoBubbleContent(o);
      },
      InfoOverlay::Options{}, this);
  overlay->setObjectName(QStringLiteral("profileBar"));
  col->addWidget(overlay);

  auto* summary = new QLabel(block.summary, this);
  summary->setObjectName(QStringLiteral("profileSummary"));
  summary->setTextFormat(Qt::PlainText);
  styleLabel(summary, TextStyle::bodySmall, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(summary);

  if (block.history) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    const int n = static_cast<int>(block.history->size());
    for (int i = 0; i < n; ++i) {
      auto* dot = new ProgressDot(
          dotFor(block.category, (*block.history)[i], 25, i == n - 1 ? block.level : std::nullopt,
                 LarchwellDateUtils::historyLabel(n - 1 - i, block.unit)),
          this);
      dot->finishAnimation();
      _dots << dot;
      row->addStretch(1);
      row->addWidget(dot);
    }
    row->addStretch(1);
    col->addLayout(row);
  }
}

// ProfileBody

ProfileBody::ProfileBody(const MemberProgress& entry, const std::vector<GroupRule>& goals,
                         std::optional<TrackingCategory> liveStatus, ProviderContainer* container,
                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("profileBody"));
  GroupMember shown = entry.member;
  if (liveStatus) shown.activeStatus = liveStatus;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("profileList"));
  scroll->setWidget(list);
  auto* col = new QVBoxLayout(list);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  _avatar = new MemberAvatar(shown, 28, list, container);
  header->addWidget(_avatar);
  auto* name = new ElidedLabel(shown.username, list);
  name->setObjectName(QStringLiteral("profileName"));
  styleLabel(name, TextStyle::titleLarge, QFont::Bold);
  header->addWidget(name, 1);
  for (const TrackingCategory category : allTrackingCategories) {
    auto* dot = new ProgressDot(dotFor(category, profileDotProgress(category, entry, goals), 26,
                                       entry.levelFor(category), profileCategoryLabel(category)),
                                list);
    dot->finishAnimation();
    _dots << dot;
    header->addWidget(dot);
  }
  col->addLayout(header);
  col->addSpacing(8);

  for (const ProfileBlock& block : profileBlocks(entry, goals)) {
    auto* card = new ProfileBlockCard(block, list);
    _cards << card;
    col->addWidget(card);
  }
  col->addStretch(1);
}

// AdminErrorDialog

AdminErrorDialog::AdminErrorDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent), _text(text) {
  setObjectName(QStringLiteral("adminErrorDialog"));
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 16);
  col->setSpacing(12);
  auto* heading = new QLabel(title, this);
  heading->setTextFormat(Qt::PlainText);
  styleLabel(heading, TextStyle::titleLarge);
  col->addWidget(heading);
  auto* body = new QPlainTextEdit(text, this);
  body->setObjectName(QStringLiteral("adminErrorText"));
  body->setReadOnly(true);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  body->setMinimumSize(360, 160);
  col->addWidget(body, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  _copy = new QPushButton(QStringLiteral("Copy"), this);
  _copy->setObjectName(QStringLiteral("adminErrorCopy"));
  setButtonKind(_copy, "text");
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("adminErrorClose"));
  setButtonKind(close, "text");
  buttons->addWidget(_copy);
  buttons->addWidget(close);
  col->addLayout(buttons);
  connect(_copy, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(_text);
    showSnackBar(this, QStringLiteral("Error copied"), Millis(4000));
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// AdminActionsBar

AdminActionsBar::AdminActionsBar(QString userId, AppRouter* router, ProviderContainer* container,
                                 QWidget* parent)
    : ConsumerWidget(parent, container),
      _userId(std::move(userId)),
      _router(router),
      _container(container ? container : &rootContainer()) {
  setObjectName(QStringLiteral("adminActionsBar"));
  // The bar itself stays shown (it builds when shown); its row collapses while it has nothing to offer.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _row = new QWidget(this);
  outer->addWidget(_row);
  auto* row = new QHBoxLayout(_row);
  row->setContentsMargins(16, 8, 16, 16);
  row->setSpacing(12);
  _admin = outlinedButton(kAdminGlyph, QStringLiteral("Make admin"), _row);
  _admin->setObjectName(QStringLiteral("adminToggle"));
  _remove = outlinedButton(kRemoveGlyph, QStringLiteral("Remove"), _row);
  _remove->setObjectName(QStringLiteral("adminRemove"));
  _remove->setProperty("pmColor", "error");
  _remove->setIcon(
      QIcon(materialIconPixmap(MaterialIcon(kRemoveGlyph), themeColors().error, 18, devicePixelRatioF())));
  _remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(themeColors().error.name()));
  row->addWidget(_admin, 1);
  row->addWidget(_remove, 1);
  connect(_admin, &QPushButton::clicked, this, [this] { setAdmin(); });
  connect(_remove, &QPushButton::clicked, this, [this] { confirmRemove(); });
  _row->setVisible(false);
}

void AdminActionsBar::build(WidgetRef& ref) {
  const bool iAmAdmin = ref.watch(iAmGroupAdminProvider);
  const std::vector<MemberProgress> progress = ref.watch(groupProgressProvider).valueOr({});
  const std::optional<AppUser> me = ref.watch(authStateProvider).valueOr(std::nullopt);
  _target = adminBarTarget(iAmAdmin, me ? me->id : QString(), _userId, progress);
  _row->setVisible(_target.has_value());
  if (!_target) return;
  const bool admin = _target->isAdmin;
  _admin->setText(admin ? QStringLiteral("Remove admin") : QStringLiteral("Make admin"));
  _admin->setIcon(QIcon(materialIconPixmap(MaterialIcon(admin ? kRemoveAdminGlyph : kAdminGlyph),
                                           themeColors().primary, 18, devicePixelRatioF())));
}

void AdminActionsBar::setAdmin() {
  if (!_target) return;
  const GroupMember membership = *_target;
  QPointer<AdminActionsBar> self = this;
  startDetached([](QPointer<AdminActionsBar> self, ProviderContainer* container, GroupMember m) -> Task<> {
    try {
      co_await container->notifier(groupActionsProvider).setMemberAdmin(m.id, !m.isAdmin);
    } catch (...) {
      if (self) self->showError(QStringLiteral("Update admin failed"), std::current_exception(), m);
    }
  }(self, _container, membership));
}

void AdminActionsBar::confirmRemove() {
  if (!_target) return;
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("removeMemberDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Remove member?"));
  auto* col = new QVBoxLayout(dialog);
  col->setContentsMargins(24, 20, 24, 16);
  col->setSpacing(12);
  auto* heading = new QLabel(QStringLiteral("Remove member?"), dialog);
  styleLabel(heading, TextStyle::titleLarge);
  col->addWidget(heading);
  auto* question = new QLabel(
      QStringLiteral("Remove \"") + _target->username + QStringLiteral("\" from the group?"), dialog);
  question->setObjectName(QStringLiteral("removeMemberText"));
  question->setTextFormat(Qt::PlainText);
  question->setWordWrap(true);
  col->addWidget(question);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("removeMemberCancel"));
  setButtonKind(cancel, "text");
  auto* yes = new QPushButton(QStringLiteral("Remove"), dialog);
  yes->setObjectName(QStringLiteral("removeMemberConfirm"));
  setButtonKind(yes, "filled");
  yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                         .arg(themeColors().error.name(), themeColors().onError.name()));
  buttons->addWidget(cancel);
  buttons->addWidget(yes);
  col->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  connect(dialog, &QDialog::accepted, this, [this] { remove(); });
  dialog->open();
  Q_EMIT confirmationShown(dialog);
}

void AdminActionsBar::remove() {
  if (!_target) return;
  const GroupMember membership = *_target;
  QPointer<AppRouter> router = _router;
  const bool couldGoBack = router && router->canPop();
  QPointer<AdminActionsBar> self = this;
  startDetached([](QPointer<AdminActionsBar> self, ProviderContainer* container, GroupMember m,
                   QPointer<AppRouter> router, bool couldGoBack) -> Task<> {
    try {
      co_await container->notifier(groupActionsProvider).removeMember(m.id);
    } catch (...) {
      if (self) self->showError(QStringLiteral("Remove member failed"), std::current_exception(), m);
      co_return;
    }
    if (couldGoBack && router) router->pop();
  }(self, _container, membership, router, couldGoBack));
}

void AdminActionsBar::showError(const QString& title, std::exception_ptr error,
                                const GroupMember& membership) {
  auto* dialog = new AdminErrorDialog(title, adminErrorText(membership, error), this);
  dialog->open();
  Q_EMIT errorShown(dialog);
}

// MemberProfileScreen

MemberProfileScreen::MemberProfileScreen(QString userId, AppRouter* router, ProviderContainer* container,
                                         QWidget* parent)
    : ConsumerWidget(parent, container),
      _userId(std::move(userId)),
      _router(router),
      _container(container ? container : &rootContainer()) {
  setObjectName(QStringLiteral("MemberProfileScreen"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* titleBar = new QWidget(this);
  titleBar->setObjectName(QStringLiteral("profileTitleBar"));
  auto* bar = new QHBoxLayout(titleBar);
  bar->setContentsMargins(12, 8, 16, 8);
  bar->setSpacing(8);
  auto* back = new QToolButton(titleBar);
  back->setObjectName(QStringLiteral("back"));
  back->setAutoRaise(true);
  back->setToolTip(QStringLiteral("Back"));
  back->setIcon(
      QIcon(materialIconPixmap(MaterialIcon(kBackGlyph), themeColors().onSurface, 24, devicePixelRatioF())));
  back->setIconSize({24, 24});
  back->setVisible(_router && _router->canPop());
  connect(back, &QToolButton::clicked, this, [this] {
    if (_router && _router->canPop()) _router->pop();
  });
  bar->addWidget(back);
  auto* title = new QLabel(QStringLiteral("Profile"), titleBar);
  styleLabel(title, TextStyle::titleLarge);
  bar->addWidget(title, 1);
  col->addWidget(titleBar);

  auto* holder = new QWidget(this);
  _content = new QVBoxLayout(holder);
  _content->setContentsMargins(0, 0, 0, 0);
  col->addWidget(holder, 1);
  _adminBar = new AdminActionsBar(_userId, router, _container, this);
  col->addWidget(_adminBar);
}

void MemberProfileScreen::showOnly(QWidget* content, Shown shown) {
  if (_current) _current->deleteLater();
  _current = content;
  _shown = shown;
  _content->addWidget(content);
}

void MemberProfileScreen::build(WidgetRef& ref) {
  const AsyncValue<std::vector<MemberProgress>> progress = ref.watch(groupProgressProvider);
  const std::vector<GroupRule> goals = ref.watch(groupRulesProvider).valueOr({});
  if (progress.isLoading() && !progress.hasValue()) {
    if (_shown == Shown::loading) return;
    _builtFrom.reset();
    _body = nullptr;
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    auto* spinner = new QProgressBar(box);
    spinner->setObjectName(QStringLiteral("profileLoading"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    l->addStretch(1);
    l->addWidget(spinner, 0, Qt::AlignCenter);
    l->addStretch(1);
    showOnly(box, Shown::loading);
    return;
  }
  if (progress.hasError() && !progress.hasValue()) {
    if (_shown == Shown::error) return;
    _builtFrom.reset();
    _body = nullptr;
    ProviderContainer* container = _container;
    showOnly(new AppErrorWidget(QStringLiteral("Could not load this profile."),
                                [container] { container->invalidate(groupProgressProvider); }),
             Shown::error);
    return;
  }
  const std::vector<MemberProgress> list = progress.valueOr({});
  const auto entry = std::find_if(list.begin(), list.end(),
                                  [&](const MemberProgress& p) { return p.member.userId == _userId; });
  if (entry == list.end()) {
    if (_shown == Shown::missing) return;
    _builtFrom.reset();
    _body = nullptr;
    auto* missing = new QLabel(QStringLiteral("Member not found"));
    missing->setObjectName(QStringLiteral("memberNotFound"));
    missing->setAlignment(Qt::AlignCenter);
    showOnly(missing, Shown::missing);
    return;
  }
  const QHash<QString, TrackingCategory> live = ref.watch(studyingMemberStatusProvider);
  const std::optional<TrackingCategory> status =
      live.contains(_userId) ? std::optional<TrackingCategory>(live.value(_userId)) : std::nullopt;
  auto from = std::make_tuple(*entry, goals, status);
  if (_shown == Shown::body && _builtFrom == from) return;
  _builtFrom = std::move(from);
  _body = new ProfileBody(*entry, goals, status, _container);
  showOnly(_body, Shown::body);
}

}  // namespace pm
