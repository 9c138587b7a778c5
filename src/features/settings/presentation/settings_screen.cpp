#include "features/settings/presentation/settings_screen.h"

#include "core/constants/build_settings.h"
#include "core/di/container_or.h"
#include "core/services/device_preferences.h"
#include "core/theme/app_theme.h"
#include "core/utils/error.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/center_column.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/modal_result.h"
#include "core/widgets/section_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/auth/application/auth_state_provider.h"
#include "features/auth/data/auth_repository.h"
#include "features/home/application/home_notifier.h"
#include "features/home/presentation/edit_profile_sheet.h"
#include "features/planning/application/planning_revision.h"
#include "features/planning/application/topic_notifier.h"
#include "features/settings/application/account_data.h"
#include "features/settings/application/data_export_service.h"
#include "features/settings/application/feedback_mail.h"
#include "features/settings/presentation/locations_sheet.h"
#include "features/settings/presentation/locations_tile.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace pm {

const Provider<std::function<bool(const QUrl&)>> externalLinkOpenerProvider{
    [](Ref&) {
      return std::function<bool(const QUrl&)>([](const QUrl& url) {
        const QString scheme = url.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
            scheme != QLatin1String("mailto"))
          return false;
        return QDesktopServices::openUrl(url);
      });
    },
    {.name = "externalLinkOpenerProvider"}};

const Provider<std::function<void(QWidget*)>> editProfileSheetHookProvider{
    [](Ref& ref) {
      ProviderContainer* container = &ref.container();
      return std::function<void(QWidget*)>(
          [container](QWidget* context) { showEditProfileSheet(context, container); });
    },
    {.name = "editProfileSheetHookProvider"}};

QString cutoffHourText(int hour) { return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')); }

namespace {

constexpr char32_t kEditIcon = 0xE3C9;
constexpr char32_t kAutoIcon = 0xE1AB;
constexpr char32_t kLightIcon = 0xE518;
constexpr char32_t kDarkIcon = 0xE51C;
constexpr char32_t kCheckIcon = 0xE5CA;

QLabel* textLabel(const QString& text, TextStyle style, TextColor color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  styleLabel(label, style, -1, kDefaultSpacing, color);
  return label;
}

QLabel* iconLabel(char32_t codePoint, const QColor& color, int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(
      IconRef{IconRef::Font::material, codePoint}.pixmap(color, size, parent->devicePixelRatioF()));
  label->setFixedSize(size, size);
  return label;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("settingsDivider"));
  line->setFixedHeight(1);
  line->setStyleSheet(
      QStringLiteral("background: %1;").arg(themeColors().outlineVariant.name(QColor::HexArgb)));
  return line;
}

QString themeSubtitle(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light: return QStringLiteral("Light");
    case ThemeMode::dark: return QStringLiteral("Dark");
    case ThemeMode::system: break;
  }
  return QStringLiteral("Match system");
}

QString themeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    case ThemeMode::system: break;
  }
  return QStringLiteral("system");
}

void errorSnack(QWidget* anchor, const QString& text) {
  QWidget* bar = showSnackBar(anchor, text);
  if (!bar) return;
  const ThemeColors& colors = themeColors();
  bar->setStyleSheet(QStringLiteral("QLabel#snackBar { background: %1; color: %2; border-radius: 8px; }")
                         .arg(colors.error.name(QColor::HexArgb), colors.onError.name(QColor::HexArgb)));
}

// A sheet with a heading and a column of entries; the answer is the index of the entry chosen, none
// when the sheet was dismissed.
struct SheetEntry {
  QString title;
  QString subtitle;
  QString objectName;
  bool danger = false;
  bool checked = false;
};

Task<std::optional<int>> chooseInSheet(QWidget* context, QString heading, QString sheetName,
                                       std::vector<SheetEntry> entries) {
  QPointer<QWidget> anchor = context;
  const auto opener = [&](ModalResult<int>::Done done) {
    if (!anchor) {
      done(std::nullopt);
      return;
    }
    auto* content = new QWidget;
    content->setObjectName(sheetName);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 16);
    col->setSpacing(0);
    if (!heading.isEmpty()) {
      auto* title = textLabel(heading, TextStyle::titleLarge, TextColor::normal, content);
      title->setContentsMargins(16, 4, 16, 8);
      col->addWidget(title);
    }
    auto* sheet = new BottomSheet(anchor, content);
    for (int i = 0; i < int(entries.size()); ++i) {
      auto* tile = new SettingsTile(entries[i].title, entries[i].subtitle, content);
      tile->setObjectName(entries[i].objectName);
      if (entries[i].danger) tile->setDanger();
      if (entries[i].checked) tile->setTrailing(iconLabel(kCheckIcon, themeColors().primary, 24, tile));
      QPointer<BottomSheet> target = sheet;
      tile->onTap = [target, done, i] {
        if (target) target->finish();
        done(i);
      };
      col->addWidget(tile);
    }
    QObject::connect(sheet, &BottomSheet::dismissed, sheet, [done] { done(std::nullopt); });
    QObject::connect(sheet, &QObject::destroyed, [done] { done(std::nullopt); });
    sheet->open();
  };
  ModalResult<int> modal(opener);
  co_return co_await std::move(modal);
}

// Built outside the coroutines: GCC 12 mis-compiles braced lists there.
std::vector<SheetEntry> dataEntries() {
  return {{QStringLiteral("Export my data"), QStringLiteral("Save your sessions, topics, and sleep as JSON"),
           QStringLiteral("exportTile")},
          {QStringLiteral("Clear all data"), QStringLiteral("Deletes sessions and topics"),
           QStringLiteral("clearTile"), true},
          {QStringLiteral("Delete account"), QStringLiteral("Permanently delete your account and all data"),
           QStringLiteral("deleteAccountTile"), true}};
}

std::vector<SheetEntry> feedbackEntries() {
  return {{QStringLiteral("Report a bug"), QStringLiteral("Something is not working right"),
           QStringLiteral("bugTile")},
          {QStringLiteral("Request a feature"), QStringLiteral("An idea to make Pellmoor better"),
           QStringLiteral("featureTile")}};
}

SheetEntry hourEntry(int hour, bool current) {
  return SheetEntry{cutoffHourText(hour), QString(), QStringLiteral("cutoffHour%1").arg(hour), false,
                    current};
}

// Title, message, "Cancel" and "Delete" in the error colour: only "Delete" confirms.
Task<bool> confirmDestructive(QWidget* context, QString title, QString message) {
  ConfirmDialogContent content;
  content.title = std::move(title);
  content.text = std::move(message);
  content.yesText = QStringLiteral("Delete");
  content.yesName = QStringLiteral("confirmDelete");
  content.noName = QStringLiteral("confirmCancel");
  content.yesKind = "text";
  content.yesStyle = QStringLiteral("color: %1;").arg(themeColors().error.name(QColor::HexArgb));
  co_return co_await askConfirm(context, std::move(content));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

SettingsTile::SettingsTile(const QString& title, const QString& subtitle, QWidget* parent) : QFrame(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(16);
  auto* col = new QVBoxLayout;
  col->setSpacing(2);
  _title = textLabel(title, TextStyle::bodyLarge, TextColor::normal, this);
  _title->setObjectName(QStringLiteral("tileTitle"));
  _subtitle = textLabel(subtitle, TextStyle::bodyMedium, TextColor::subdued, this);
  _subtitle->setObjectName(QStringLiteral("tileSubtitle"));
  col->addWidget(_title);
  col->addWidget(_subtitle);
  row->addLayout(col, 1);
}

void SettingsTile::setTrailing(QWidget* widget) {
  if (_trailing) _trailing->deleteLater();
  _trailing = widget;
  static_cast<QHBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignVCenter);
}

void SettingsTile::setSubtitle(const QString& text) {
  _subtitle->setText(text);
  fitHeight();
}

void SettingsTile::fitHeight() {
  // A wrapped subtitle needs the height its width gives; the list's layout does not ask for it.
  if (!layout() || width() <= 0) return;
  const int needed = layout()->totalHeightForWidth(width());
  if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

void SettingsTile::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  fitHeight();
}
void SettingsTile::setTitle(const QString& text) { _title->setText(text); }
void SettingsTile::setDanger() {
  styleLabel(_title, TextStyle::bodyLarge, -1, kDefaultSpacing, TextColor::error);
}

void SettingsTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) {
    auto tap = onTap;  // the tap may close the sheet that owns this tile
    tap();
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void SettingsTile::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      onTap) {
    auto tap = onTap;
    tap();
    return;
  }
  QFrame::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------------

SettingsScreen::SettingsScreen(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)) {
  setObjectName(QStringLiteral("SettingsScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* heading = textLabel(QStringLiteral("Settings"), TextStyle::titleLarge, TextColor::normal, this);
  heading->setObjectName(QStringLiteral("settingsTitle"));
  heading->setContentsMargins(16, 16, 16, 8);
  outer->addWidget(heading);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("settingsScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll, 1);
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("settingsList"));
  auto* col = new QVBoxLayout(list);
  col->setContentsMargins(0, 0, 0, 24);
  col->setSpacing(0);
  scroll->setWidget(centerColumn(list));

  bool first = true;
  auto section = [&](const QString& title) {
    if (!first) col->addWidget(divider(list));
    first = false;
    SectionHeader::Options options;
    options.title = title;
    options.small = true;
    col->addWidget(new SectionHeader(options, list));
  };
  auto tile = [&](const QString& name, const QString& title, const QString& subtitle) {
    auto* t = new SettingsTile(title, subtitle, list);
    t->setObjectName(name);
    col->addWidget(t);
    return t;
  };
  QPointer<SettingsScreen> self = this;

  // Appearance
  section(QStringLiteral("Appearance"));
  _theme = tile(QStringLiteral("themeTile"), QStringLiteral("Theme"), QString());
  _theme->setCursor(Qt::ArrowCursor);
  _segments = new QWidget(_theme);
  _segments->setObjectName(QStringLiteral("themeSegments"));
  auto* segRow = new QHBoxLayout(_segments);
  segRow->setContentsMargins(0, 0, 0, 0);
  segRow->setSpacing(0);
  auto* group = new QButtonGroup(_segments);
  const std::pair<ThemeMode, std::pair<const char*, char32_t>> parts[] = {
      {ThemeMode::system, {"themeSystem", kAutoIcon}},
      {ThemeMode::light, {"themeLight", kLightIcon}},
      {ThemeMode::dark, {"themeDark", kDarkIcon}}};
  for (const auto& [mode, look] : parts) {
    auto* button = new QPushButton(_segments);
    button->setObjectName(QString::fromLatin1(look.first));
    button->setCheckable(true);
    button->setProperty("themeMode", int(mode));
    button->setFixedSize(48, 36);
    button->setIconSize(QSize(20, 20));
    group->addButton(button, int(mode));
    segRow->addWidget(button);
    ThemeMode chosen = mode;
    connect(button, &QPushButton::clicked, this, [self, chosen] {
      if (self) self->_container->notifier(themeModeProvider).set(chosen);
    });
  }
  _theme->setTrailing(_segments);

  // Account
  section(QStringLiteral("Account"));
  _profile = tile(QStringLiteral("profileTile"), QStringLiteral("Profile"), QStringLiteral("Not signed in"));
  _profile->setTrailing(iconLabel(kEditIcon, themeColors().onSurfaceVariant, 20, _profile));
  _profile->onTap = [self] {
    if (!self) return;
    if (auto open = self->_container->read(editProfileSheetHookProvider)) open(self);
  };
  auto* signOut = tile(QStringLiteral("signOutTile"), QStringLiteral("Sign out"), QString());
  signOut->subtitle()->hide();
  signOut->onTap = [self] {
    if (!self) return;
    const auto auth = self->_container->read(authRepositoryProvider);
    startDetached([](std::shared_ptr<AuthRepository> a) -> Task<> { co_await a->signOut(); }(auth),
                  QStringLiteral("settings"));
  };

  // Tracking
  section(QStringLiteral("Tracking"));
  _rollover = tile(QStringLiteral("dayRolloverTile"), QStringLiteral("Day rollover"), QString());
  _rolloverHour = textLabel(QString(), TextStyle::bodyLarge, TextColor::subdued, _rollover);
  _rolloverHour->setObjectName(QStringLiteral("dayRolloverHour"));
  _rolloverHour->setWordWrap(false);
  _rollover->setTrailing(_rolloverHour);
  _rollover->onTap = [self] {
    if (self) startDetached(self->dayRolloverFlow(), QStringLiteral("settings"));
  };
  col->addWidget(new LocationsTile(_container, list));

  // Notifications
  section(QStringLiteral("Notifications"));
  auto* notifications = tile(QStringLiteral("notificationsTile"), QStringLiteral("Notifications"),
                             QStringLiteral("Session complete and ongoing-timer alerts"));
  notifications->onTap = [self] {
    if (self) self->openNotificationsSheet();
  };

  // Health: set on the phone, shown here as it is.
  section(QStringLiteral("Apple Health"));
  const QString healthNote = QStringLiteral("Set on an iPhone / iPad; this device can’t access Apple Health");
  auto* sleepTile =
      tile(QStringLiteral("healthSleepTile"), QStringLiteral("Use Health for sleep"), healthNote);
  sleepTile->setCursor(Qt::ArrowCursor);
  _healthSleep = new SwitchButton(sleepTile);
  _healthSleep->setObjectName(QStringLiteral("healthSleepSwitch"));
  _healthSleep->setEnabled(false);
  sleepTile->setTrailing(_healthSleep);
  auto* workoutTile =
      tile(QStringLiteral("healthWorkoutsTile"), QStringLiteral("Use Health for workouts"), healthNote);
  workoutTile->setCursor(Qt::ArrowCursor);
  _healthWorkouts = new SwitchButton(workoutTile);
  _healthWorkouts->setObjectName(QStringLiteral("healthWorkoutsSwitch"));
  _healthWorkouts->setEnabled(false);
  workoutTile->setTrailing(_healthWorkouts);

  // Miscellaneous
  section(QStringLiteral("Miscellaneous"));
  auto* download = tile(QStringLiteral("downloadTile"), QStringLiteral("Download Android app"),
                        QStringLiteral("Get the Android app (.apk)"));
  download->onTap = [self] {
    if (self) self->openDownloadLink();
  };
  auto* feedback = tile(QStringLiteral("feedbackTile"), QStringLiteral("Report a bug / Request a feature"),
                        QStringLiteral("Send feedback to the developer"));
  feedback->onTap = [self] {
    if (self) startDetached(self->feedbackFlow(), QStringLiteral("settings"));
  };
  auto* data = tile(QStringLiteral("dataTile"), QStringLiteral("Data & account"),
                    QStringLiteral("Export, clear data, or delete your account"));
  data->onTap = [self] {
    if (self) self->openDataSheet();
  };

  // About
  section(QStringLiteral("About"));
  _about = tile(QStringLiteral("aboutTile"), QStringLiteral("Pellmoor"), QString());
  _about->setCursor(Qt::ArrowCursor);
  col->addStretch(1);

  _subscriptions.push_back(_container->listen(themeModeProvider, [self](ThemeMode) {
    if (self) self->refresh();
  }));
  _subscriptions.push_back(_container->listen(
      authStateProvider,
      [self](const AsyncValue<std::optional<AppUser>>&) {
        if (self) self->refresh();
      },
      false, [](std::exception_ptr) {}));
  _subscriptions.push_back(_container->listen(
      homeProvider,
      [self](const CategorySettings&) {
        if (self) self->refresh();
      },
      false, [](std::exception_ptr) {}));
  refresh();

  // The version becomes known after the screen opens.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->_version = QStringLiteral("v") + QString::fromLatin1(build::kVersion);
    self->refresh();
  });
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::refresh() {
  const ThemeMode mode = _container->read(themeModeProvider);
  _theme->setSubtitle(themeSubtitle(mode));
  const ThemeColors& colors = themeColors();
  for (auto* button : _segments->findChildren<QPushButton*>()) {
    const bool on = button->property("themeMode").toInt() == int(mode);
    button->setChecked(on);
    const char32_t icon = button->objectName() == QLatin1String("themeSystem")  ? kAutoIcon
                          : button->objectName() == QLatin1String("themeLight") ? kLightIcon
                                                                                : kDarkIcon;
    button->setIcon(QIcon(IconRef{IconRef::Font::material, icon}.pixmap(
        on ? colors.onSecondaryContainer : colors.onSurface, 20, devicePixelRatioF())));
    const bool firstPart = button->objectName() == QLatin1String("themeSystem");
    const bool lastPart = button->objectName() == QLatin1String("themeDark");
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 0px; "
                       "margin: 0px; padding: 0px; min-width: 0px; %3 %4 %5 }")
            .arg(on ? colors.secondaryContainer.name(QColor::HexArgb) : QStringLiteral("transparent"),
                 colors.outline.name(QColor::HexArgb),
                 firstPart ? QStringLiteral("border-top-left-radius: 18px; border-bottom-left-radius: 18px;")
                           : QString(),
                 lastPart ? QStringLiteral("border-top-right-radius: 18px; border-bottom-right-radius: 18px;")
                          : QString(),
                 firstPart ? QString() : QStringLiteral("border-left: none;")));
  }

  const auto user = currentAuthUser(_container->read(authStateProvider));
  _profile->setTitle(user ? user->displayName() : QStringLiteral("Profile"));
  _profile->setSubtitle(user ? user->email : QStringLiteral("Not signed in"));

  CategorySettings settings;
  try {
    settings = _container->read(homeProvider);
  } catch (...) {
  }
  const QString hour = cutoffHourText(settings.dayCutoffHour);
  _rollover->setSubtitle(QStringLiteral("New day starts at ") + hour +
                         QStringLiteral(" (late-night work counts as the day it began)"));
  _rolloverHour->setText(hour);
  _healthSleep->setChecked(settings.healthUseForSleep);
  _healthWorkouts->setChecked(settings.healthUseForWorkouts);
  _about->setSubtitle(_version);
}

// ---------------------------------------------------------------------------------------------------
// Flows

Task<> SettingsScreen::dayRolloverFlow() {
  QPointer<SettingsScreen> self = this;
  ProviderContainer* container = _container;
  const int current = container->read(homeProvider).dayCutoffHour;
  std::vector<SheetEntry> entries;
  for (int h = 0; h <= 6; ++h) entries.push_back(hourEntry(h, h == current));
  const std::optional<int> chosen =
      co_await chooseInSheet(this, QString(), QStringLiteral("dayRolloverSheet"), std::move(entries));
  if (!self || !chosen || *chosen == current) co_return;
  co_await container->notifier(homeProvider).setDayCutoffHour(*chosen);
}

void SettingsScreen::openNotificationsSheet() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("notificationsSheet"));
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 16);
  col->setSpacing(0);
  auto* title = textLabel(QStringLiteral("Notifications"), TextStyle::titleLarge, TextColor::normal, content);
  title->setContentsMargins(16, 4, 16, 8);
  col->addWidget(title);
  ProviderContainer* container = _container;
  auto addSwitch = [&](const QString& name, const QString& heading, const QString& subtitle,
                       bool CategorySettings::*flag, Task<> (HomeNotifier::*set)(bool)) {
    auto* row = new SettingsTile(heading, subtitle, content);
    row->setObjectName(name + QStringLiteral("Tile"));
    auto* sw = new SwitchButton(row);
    sw->setObjectName(name);
    sw->setChecked(container->read(homeProvider).*flag);
    row->setTrailing(sw);
    QPointer<SwitchButton> target = sw;
    row->onTap = [target] {
      if (target) target->click();
    };
    connect(sw, &QAbstractButton::clicked, sw, [container, set](bool on) {
      startDetached((container->notifier(homeProvider).*set)(on), QStringLiteral("settings"));
    });
    auto subscription = std::make_shared<Subscription>(
        container->listen(homeProvider, [target, flag](const CategorySettings& s) {
          if (target) target->setChecked(s.*flag);
        }));
    connect(sw, &QObject::destroyed, [subscription] { subscription->close(); });
    col->addWidget(row);
  };
  addSwitch(QStringLiteral("notifySessionComplete"), QStringLiteral("Session complete"),
            QStringLiteral("Alert when a timed session finishes"), &CategorySettings::notifyOnSessionComplete,
            &HomeNotifier::setNotifyOnSessionComplete);
  addSwitch(QStringLiteral("notifyTimerOngoing"), QStringLiteral("Timer ongoing"),
            QStringLiteral("Persistent notification while studying"), &CategorySettings::notifyTimerOngoing,
            &HomeNotifier::setNotifyTimerOngoing);
  auto* sheet = new BottomSheet(this, content);
  sheet->open();
}

void SettingsScreen::openDataSheet() {
  QPointer<SettingsScreen> self = this;
  auto flow = [](QPointer<SettingsScreen> screen) -> Task<> {
    std::vector<SheetEntry> entries = dataEntries();
    const std::optional<int> chosen = co_await chooseInSheet(screen, QStringLiteral("Data & account"),
                                                             QStringLiteral("dataSheet"), std::move(entries));
    if (!screen || !chosen) co_return;
    if (*chosen == 0) co_await screen->exportFlow();
    else if (*chosen == 1) co_await screen->clearFlow();
    else co_await screen->deletionFlow();
  };
  startDetached(flow(self), QStringLiteral("settings"));
}

Task<> SettingsScreen::exportFlow() {
  QPointer<SettingsScreen> self = this;
  const auto service = _container->read(dataExportServiceProvider);
  std::optional<QString> path;
  QString failure;
  try {
    path = co_await service->exportData();
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!self) co_return;
  if (!failure.isEmpty()) {
    errorSnack(self, QStringLiteral("Export failed: ") + failure);
    co_return;
  }
  if (path) showSnackBar(self, QStringLiteral("Exported to ") + *path);
}

Task<> SettingsScreen::clearFlow() {
  QPointer<SettingsScreen> self = this;
  ProviderContainer* container = _container;
  const bool confirmed = co_await confirmDestructive(
      this, QStringLiteral("Clear all data?"),
      QStringLiteral("This will permanently delete your sessions and topics. This cannot be undone."));
  if (!confirmed) co_return;
  co_await clearStudyData(container);
  if (!self) co_return;
  container->invalidate(topicProvider);
  bumpPlanningRevision(*container);
}

Task<> SettingsScreen::deletionFlow() {
  QPointer<SettingsScreen> self = this;
  ProviderContainer* container = _container;
  const bool confirmed = co_await confirmDestructive(
      this, QStringLiteral("Delete account?"),
      QStringLiteral("This permanently deletes your account and all of your data from the server and this "
                     "device. This cannot be undone."));
  if (!confirmed || !self) co_return;
  QString failure;
  try {
    // Runs to its end on the container: signing out replaces this screen half-way.
    co_await deleteAccountAndData(container);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!failure.isEmpty() && self) errorSnack(self, QStringLiteral("Delete failed: ") + failure);
}

Task<> SettingsScreen::feedbackFlow() {
  QPointer<SettingsScreen> self = this;
  ProviderContainer* container = _container;
  std::vector<SheetEntry> entries = feedbackEntries();
  const std::optional<int> chosen = co_await chooseInSheet(
      this, QStringLiteral("Send feedback"), QStringLiteral("feedbackSheet"), std::move(entries));
  if (!self || !chosen) co_return;
  FeedbackContext context;
  if (const auto user = currentAuthUser(container->read(authStateProvider))) {
    context.displayName = user->displayName();
    context.userId = user->id;
  }
  context.versionText = _version;
  context.locale = QLocale().name();
  context.themeName = themeName(container->read(themeModeProvider));
  const QString address = QString::fromUtf8(build::kFeedbackEmail);
  const QUrl link =
      feedbackMailLink(address, *chosen == 0 ? FeedbackKind::bug : FeedbackKind::feature, context);
  const bool opened = container->read(externalLinkOpenerProvider)(link);
  showSnackBar(this, opened ? QStringLiteral("Thanks for the feedback! 🙏")
                            : QStringLiteral("No mail app found. Write to ") + address);
}

void SettingsScreen::openDownloadLink() {
  const QUrl url(QString::fromUtf8(build::kAndroidDownloadUrl), QUrl::StrictMode);
  const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
  if (!web || !_container->read(externalLinkOpenerProvider)(url))
    showSnackBar(this, QStringLiteral("Could not open the download link"));
}

}  // namespace pm
