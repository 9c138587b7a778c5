#include "features/onboarding/presentation/onboarding_screen.h"

#include "core/async/frame_scheduler.h"
#include "core/constants/route_paths.h"
#include "core/di/container_or.h"
#include "core/domain/tracking_category.h"
#include "core/extensions/seconds_format.h"
#include "core/router/app_router.h"
#include "core/services/location_service.h"
#include "core/services/onboarding_flag.h"
#include "core/services/stats_publish.h"
#include "core/store/settings_keys.h"
#include "core/theme/app_theme.h"
#include "core/utils/crash_hook.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "core/widgets/snack_bar.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "features/home/presentation/time_window_list_editor.h"
#include "features/onboarding/presentation/onboarding_steps.h"
#include "features/planning/presentation/study_plan_screen.h"
#include "features/screen_time/application/app_category_notifier.h"
#include "features/screen_time/presentation/app_rules_list.h"
#include "features/settings/presentation/locations_sheet.h"
#include "features/timer/presentation/clock_animation.h"
#include "platform/usage_tracker_channel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace pm {

namespace {

constexpr Millis kSlide{300};
constexpr int kMaxWidth = 720;
constexpr int kPadding = 32;
constexpr char16_t kWavingGlyph = 0xE7F2;    // "waving_hand"
constexpr char16_t kLocationGlyph = 0xE55F;  // "place"
constexpr char16_t kTrackerGlyph = 0xE30A;   // "computer"
constexpr char16_t kCalendarGlyph = 0xE935;  // "calendar_month"

const QString kTrackerFailed =
    QStringLiteral("Couldn\u2019t start the usage tracker \u2014 it will retry on next launch.");

QColor colorOf(TrackingCategory category) { return QColor::fromRgba(TrackingCategoryX::color(category)); }

QLabel* textLabel(const QString& text, TextStyle style, int weight, TextColor color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  styleLabel(label, style, weight, kDefaultSpacing, color);
  return label;
}

QPushButton* filledButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  setButtonKind(button, "filled");
  button->setMinimumHeight(48);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setProperty("pmDivider", true);
  line->setFrameShape(QFrame::NoFrame);
  return line;
}

// A column at most 720 wide, centred in a scrolling page, at least as tall as the page less 64 and
// with its content centred in that height.
QWidget* centredScroll(const QString& name, QWidget* column) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* rows = new QVBoxLayout(inner);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* across = new QHBoxLayout;
  across->addStretch(1);
  column->setMaximumWidth(kMaxWidth);
  across->addWidget(column, 100);
  across->addStretch(1);
  rows->addStretch(1);
  rows->addLayout(across);
  rows->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

OnboardingPager::OnboardingPager(QWidget* parent)
    : QWidget(parent), _animation(new ClockAnimation(kSlide, this)) {
  setObjectName(QStringLiteral("onboardingPager"));
  connect(_animation, &ClockAnimation::valueChanged, this, [this](double t) {
    _position = _from + (_to - _from) * easeInOutCubic(t);
    place();
  });
}

void OnboardingPager::addPage(QWidget* page) {
  page->setParent(this);
  _pages << page;
  place();
}

void OnboardingPager::clear() {
  _animation->stop();
  for (QWidget* page : _pages) {
    page->hide();
    page->deleteLater();
  }
  _pages.clear();
  _position = _from = _to = 0;
  _reported = 0;
}

bool OnboardingPager::isAnimating() const { return _animation->isRunning(); }

void OnboardingPager::animateTo(int index) {
  if (_pages.isEmpty()) return;
  index = std::clamp(index, 0, static_cast<int>(_pages.size()) - 1);
  _from = _position;
  _to = index;
  _animation->start();
}

void OnboardingPager::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void OnboardingPager::place() {
  const int w = width();
  for (int i = 0; i < _pages.size(); ++i) {
    const double offset = i - _position;
    QWidget* page = _pages[i];
    if (std::abs(offset) >= 1) {
      page->hide();
      continue;
    }
    page->setGeometry(static_cast<int>(std::lround(offset * w)), 0, w, height());
    page->show();
  }
  // The page under the middle of the view is the shown one.
  const int shown = static_cast<int>(std::lround(_position));
  if (shown != _reported) {
    _reported = shown;
    Q_EMIT pageChanged(shown);
  }
}

// ---------------------------------------------------------------------------------------------------

OnboardingScreen::OnboardingScreen(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _router(router), _container(&containerOr(container)) {
  setObjectName(QStringLiteral("OnboardingScreen"));
  setAutoFillBackground(true);
  _accountIsNew = OnboardingFlag::accountIsNew();
  _values = OnboardingValues::from(_container->read(homeProvider), _accountIsNew);
  _pages = onboardingPages(_accountIsNew);
  _skips = onboardingSkipFlags(_accountIsNew, _values.mode);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(48);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 4, 8, 4);
  _back = backArrowButton(QStringLiteral("onboardingBack"), bar);
  connect(_back, &QPushButton::clicked, this, &OnboardingScreen::previous);
  barRow->addWidget(_back);
  barRow->addStretch(1);
  column->addWidget(bar);

  _pager = new OnboardingPager(this);
  column->addWidget(_pager, 1);
  connect(_pager, &OnboardingPager::pageChanged, this, &OnboardingScreen::onPageChanged);
  setUpPages();

  // Signing in shows this screen as soon as the account is known; a new account's flag may only be
  // written after that. Until the user moves on, the screen takes the new account's pages then.
  QPointer<OnboardingScreen> self = this;
  if (!_accountIsNew) {
    if (auto box = store::settingsBox())
      _flags = box->listen([self](const store::BoxEvent&) {
        if (self) self->accountMarkedNew();
      });
  }

  // The category lists follow what tracking detects while the screen is open.
  _categories = _container->listen(appCategoryProvider, [self](const QList<AppCategory>& categories) {
    if (!self) return;
    if (self->_counts) self->_counts->setCategories(categories);
    if (self->_focus) self->_focus->setCategories(categories);
  });
  refresh();
}

OnboardingScreen::~OnboardingScreen() = default;

void OnboardingScreen::setUpPages() {
  _pager->clear();
  _modeStep = nullptr;
  _studyTile = nullptr;
  _windows = nullptr;
  _stSwitch = nullptr;
  _counts = nullptr;
  _focus = nullptr;
  _rules = nullptr;
  _current = 0;
  _pages = onboardingPages(_accountIsNew);
  for (OnboardingPage kind : _pages) _pager->addPage(buildPage(kind));
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (_progress) {
    column->removeWidget(_progress);
    delete _progress;
  }
  _progress = new OnboardingProgress(_pages.size(), 0, this);
  column->addWidget(_progress);
  refresh();
}

void OnboardingScreen::accountMarkedNew() {
  if (_accountIsNew || !OnboardingFlag::accountIsNew()) return;
  // Once the user has moved on, the pages stay as they are.
  if (_current != 0 || _pager->isAnimating() || _finishing) {
    _flags.reset();
    return;
  }
  _accountIsNew = true;
  _flags.reset();
  _values = OnboardingValues::from(_container->read(homeProvider), true);
  setUpPages();
}

QWidget* OnboardingScreen::page(int index) const { return _pager->page(index); }

QWidget* OnboardingScreen::buildPage(OnboardingPage kind) {
  QPointer<OnboardingScreen> self = this;
  const auto update = [self](const std::function<void(OnboardingValues&)>& change) {
    if (!self) return;
    change(self->_values);
    self->refresh();
  };
  switch (kind) {
    case OnboardingPage::intro:
      return heroPage(
          QStringLiteral("onboardingIntro"), IconRef::material(MaterialIcon(kWavingGlyph)),
          QStringLiteral("Track your habits"),
          QStringLiteral("Pellmoor tracks your study, sleep, sport and screen time in one place. Set a daily "
                         "target for each and build streaks as you hit them."),
          QStringLiteral("Get started"), QStringLiteral("onboardingGetStarted"), [self] {
            if (self) self->next();
          });
    case OnboardingPage::mode:
      _modeStep = new ModeSetupStep(
          _values.mode, [update](FocusMode mode) { update([mode](OnboardingValues& v) { v.mode = mode; }); });
      return formPage(QStringLiteral("onboardingMode"), _modeStep);
    case OnboardingPage::studyTarget: {
      auto* body = new OnboardingFormBody(
          IconRef::of(TrackingCategoryX::icon(TrackingCategory::study)), colorOf(TrackingCategory::study),
          QStringLiteral("Your study target"),
          QStringLiteral("Set how much you want to study each day and your usual work sessions. You can "
                         "fine-tune this later from the Study screen."));
      _studyTile = new StepperTile(QStringLiteral("Daily study target"));
      _studyTile->setObjectName(QStringLiteral("studyTarget"));
      body->addChild(_studyTile);
      TimeWindowListEditor::Options options;
      options.title = QStringLiteral("Work sessions");
      options.windows = _values.workWindows;
      options.emptyText = QStringLiteral("Add the times you usually work");
      options.accent = colorOf(TrackingCategory::study);
      options.onChanged = [update](const QList<TimeWindow>& windows) {
        update([windows](OnboardingValues& v) { v.workWindows = windows; });
      };
      _windows = new TimeWindowListEditor(options);
      body->addChild(_windows);
      return formPage(QStringLiteral("onboardingStudyTarget"), body);
    }
    case OnboardingPage::studyPlan: return studyPlanPage();
    case OnboardingPage::rules:
      _rules = new ScreenTimeRulesStep;
      _rules->setRulesList(new AppRulesList(/*embedded=*/true, _container));
      return formPage(QStringLiteral("onboardingRules"), _rules);
    case OnboardingPage::counts: {
      auto* box = new QWidget;
      auto* rows = new QVBoxLayout(box);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(16);
      auto* switchRow = new QFrame(box);
      switchRow->setProperty("pmCard", true);
      auto* across = new QHBoxLayout(switchRow);
      across->setContentsMargins(16, 8, 12, 8);
      auto* label = new QLabel(QStringLiteral("Track screen time"), switchRow);
      label->setObjectName(QStringLiteral("title"));
      styleLabel(label, TextStyle::bodyLarge, QFont::DemiBold);
      across->addWidget(label, 1);
      auto* sw = new SwitchButton(switchRow);
      sw->setObjectName(QStringLiteral("trackScreenTime"));
      sw->setCheckable(true);
      sw->setChecked(_values.stEnabled);
      connect(sw, &QAbstractButton::toggled, this,
              [update](bool on) { update([on](OnboardingValues& v) { v.stEnabled = on; }); });
      _stSwitch = sw;
      across->addWidget(sw);
      rows->addWidget(switchRow);
      _counts = new ScreenTimeCountsStep(
          _values.setup.stDailyLimitMin, _values.setup.stCountedKeys.list(),
          _container->read(appCategoryProvider),
          [update](int minutes) {
            update([minutes](OnboardingValues& v) { v.setup.stDailyLimitMin = minutes; });
          },
          [update](const QString& key, bool ticked) {
            update([key, ticked](OnboardingValues& v) { v.setup.stCountedKeys.set(key, ticked); });
          });
      rows->addWidget(_counts);
      return formPage(QStringLiteral("onboardingCounts"), box);
    }
    case OnboardingPage::focus:
      _focus = new ScreenTimeFocusStep(
          _values.setup.focusKeys.list(), _container->read(appCategoryProvider),
          [update](const QString& key, bool ticked) {
            update([key, ticked](OnboardingValues& v) { v.setup.focusKeys.set(key, ticked); });
          });
      return formPage(QStringLiteral("onboardingFocus"), _focus);
    case OnboardingPage::location:
      // Places are stored with the sessions and uploaded with them.
      return heroPage(
          QStringLiteral("onboardingLocation"), IconRef::material(MaterialIcon(kLocationGlyph)),
          QStringLiteral("Tag where you study (optional)"),
          QStringLiteral(
              "Pellmoor can record where each study session happens, so you can see your favourite "
              "spots and compare them. Your location is saved with your sessions."),
          QStringLiteral("Enable location"), QStringLiteral("onboardingEnableLocation"),
          [self] {
            if (self) startDetached(self->enableLocation());
          },
          QStringLiteral("Skip for now"),
          [self] {
            if (self) self->next();
          });
    case OnboardingPage::tracker:
      // Daily usage is uploaded and group members see the daily figures.
      return heroPage(
          QStringLiteral("onboardingTracker"), IconRef::material(MaterialIcon(kTrackerGlyph)),
          QStringLiteral("Track your computer usage"),
          QStringLiteral("A small background program measures which apps you use, powering your screen-time "
                         "stats and sleep detection. Daily totals sync to your account."),
          QStringLiteral("Enable tracking"), QStringLiteral("onboardingEnableTracking"),
          [self] {
            if (self) startDetached(self->enableTracking());
          },
          QStringLiteral("Skip for now"),
          [self] {
            if (self) self->next();
          });
  }
  return new QWidget;
}

QWidget* OnboardingScreen::heroPage(const QString& name, IconRef icon, const QString& title,
                                    const QString& text, const QString& filledLabel,
                                    const QString& filledName, std::function<void()> filled,
                                    const QString& textLabel_, std::function<void()> textAction) {
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  rows->setSpacing(16);
  auto* iconLabel = new QLabel(column);
  iconLabel->setPixmap(icon.pixmap(themeColors().primary, 72, devicePixelRatioF()));
  iconLabel->setAlignment(Qt::AlignCenter);
  rows->addWidget(iconLabel);
  auto* titleLabel = textLabel(title, TextStyle::headlineSmall, QFont::Bold, TextColor::normal, column);
  titleLabel->setObjectName(QStringLiteral("title"));
  rows->addWidget(titleLabel);
  auto* body = textLabel(text, TextStyle::bodyLarge, -1, TextColor::subdued, column);
  body->setObjectName(QStringLiteral("text"));
  rows->addWidget(body);
  rows->addSpacing(16);
  auto* button = filledButton(filledLabel, filledName, column);
  connect(button, &QPushButton::clicked, this, [filled] { filled(); });
  rows->addWidget(button);
  if (!textLabel_.isEmpty()) {
    auto* second = new QPushButton(textLabel_, column);
    second->setObjectName(QStringLiteral("onboardingSkip"));
    setButtonKind(second, "text");
    second->setMinimumHeight(40);
    second->setCursor(Qt::PointingHandCursor);
    connect(second, &QPushButton::clicked, this, [textAction] { textAction(); });
    rows->addWidget(second);
  }
  return centredScroll(name, column);
}

QWidget* OnboardingScreen::formPage(const QString& name, QWidget* step) {
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  rows->setSpacing(24);
  step->setParent(column);
  rows->addWidget(step);
  auto* button = filledButton(QStringLiteral("Continue"), QStringLiteral("onboardingContinue"), column);
  connect(button, &QPushButton::clicked, this, &OnboardingScreen::next);
  rows->addWidget(button);
  return centredScroll(name, column);
}

QWidget* OnboardingScreen::studyPlanPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("onboardingStudyPlan"));
  auto* rows = new QVBoxLayout(page);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  auto* header = new QWidget(page);
  auto* headerRows = new QVBoxLayout(header);
  headerRows->setContentsMargins(24, 8, 24, 16);
  headerRows->setSpacing(8);
  auto* icon = new QLabel(header);
  icon->setPixmap(IconRef::material(MaterialIcon(kCalendarGlyph))
                      .pixmap(colorOf(TrackingCategory::study), 40, devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  headerRows->addWidget(icon);
  auto* title = textLabel(QStringLiteral("Plan your study"), TextStyle::titleLarge, QFont::Bold,
                          TextColor::normal, header);
  title->setObjectName(QStringLiteral("title"));
  headerRows->addWidget(title);
  headerRows->addWidget(
      textLabel(QStringLiteral("Pick a topic, then tap days to plan when you will study them. "
                               "Long-press a day to add exams. You can change this anytime."),
                TextStyle::bodyMedium, -1, TextColor::subdued, header));
  rows->addWidget(header);
  rows->addWidget(divider(page));
  rows->addWidget(new StudyPlanBody(_container, page), 1);
  rows->addWidget(divider(page));
  auto* footer = new QWidget(page);
  auto* footerRow = new QVBoxLayout(footer);
  footerRow->setContentsMargins(24, 12, 24, 12);
  auto* button = filledButton(QStringLiteral("Continue"), QStringLiteral("onboardingContinue"), footer);
  connect(button, &QPushButton::clicked, this, &OnboardingScreen::next);
  footerRow->addWidget(button);
  rows->addWidget(footer);
  return page;
}

void OnboardingScreen::refresh() {
  _skips = onboardingSkipFlags(_accountIsNew, _values.mode);
  const int shown = std::clamp(_current, 0, static_cast<int>(_pages.size()) - 1);
  _back->setVisible(shown > 0);
  _progress->setCurrent(shown);
  if (_modeStep) _modeStep->setMode(_values.mode);
  if (_studyTile) {
    const int minutes = _values.studyDailyMin;
    QPointer<OnboardingScreen> self = this;
    StepperTile::Action minus, plus;
    if (minutes > kOnboardingStudyMin)
      minus = [self, minutes] {
        if (!self) return;
        self->_values.studyDailyMin = minutes - 30;
        self->refresh();
      };
    if (minutes < kOnboardingStudyMax)
      plus = [self, minutes] {
        if (!self) return;
        self->_values.studyDailyMin = minutes + 30;
        self->refresh();
      };
    _studyTile->setValue(SecondsFormat::toHourMin(minutes), std::move(minus), std::move(plus));
  }
  if (_windows && _windows->windows() != _values.workWindows) _windows->setWindows(_values.workWindows);
  if (_stSwitch && _stSwitch->isChecked() != _values.stEnabled) _stSwitch->setChecked(_values.stEnabled);
  if (_counts) {
    _counts->setVisible(_values.stEnabled);
    _counts->setValues(_values.setup.stDailyLimitMin, _values.setup.stCountedKeys.list());
  }
  if (_focus) _focus->setKeys(_values.setup.focusKeys.list());
}

void OnboardingScreen::next() {
  if (_current < _pages.size() - 1) {
    _pager->animateTo(_current + 1);
    return;
  }
  startDetached(finish());
}

void OnboardingScreen::previous() {
  if (_current <= 0) return;
  _pager->animateTo(_current - 1);
}

void OnboardingScreen::onPageChanged(int index) {
  const int old = _current;
  _current = index;
  refresh();
  maybeAutoSkip(old, index);
}

void OnboardingScreen::maybeAutoSkip(int oldIndex, int newIndex) {
  if (newIndex <= oldIndex || newIndex >= _skips.size() || !_skips[newIndex]) return;
  QPointer<OnboardingScreen> self = this;
  afterNextFrame([self, newIndex] {
    if (self && self->_current == newIndex) self->next();
  });
}

Task<> OnboardingScreen::finish() {
  if (_finishing) co_return;
  _finishing = true;
  QPointer<OnboardingScreen> self = this;
  ProviderContainer* container = _container;
  const bool accountIsNew = _accountIsNew;
  const auto change = onboardingChange(_values, accountIsNew);
  try {
    auto repository = container->read(categorySettingsRepositoryProvider);
    co_await repository->update(change);
    container->invalidate(homeProvider);
    if (accountIsNew) triggerStatsPublish(*container);
    co_await OnboardingFlag::markSeen();
    co_await OnboardingFlag::markAccountIsNewConsumed();
  } catch (...) {
    // The last page stays with the choices; pressing its button again retries.
    reportError(std::current_exception(), QStringLiteral("zone"));
    if (self) self->_finishing = false;
    co_return;
  }
  if (!self) co_return;
  Q_EMIT self->finished();
  // Replaces the location: nothing leads back to the onboarding.
  if (self && self->_router) self->_router->go(QString(route_paths::home));
}

Task<> OnboardingScreen::enableLocation() {
  QPointer<OnboardingScreen> self = this;
  auto service = _container->read(locationServiceProvider);
  if (service) {
    try {
      co_await service->setEnabled(true);
    } catch (...) {
      // The page goes on whatever the permission request gave.
      logLine(QStringLiteral("[onboarding] location set-up failed: ") +
              describeException(std::current_exception()));
    }
  }
  if (self) self->next();
}

Task<> OnboardingScreen::enableTracking() {
  QPointer<OnboardingScreen> self = this;
  bool started = false;
  try {
    started = co_await UsageTrackerChannel::setup();
  } catch (...) {
    // A call that fails is answered like a refusal: the user hears it and the onboarding goes on.
    logLine(QStringLiteral("[onboarding] usage tracker set-up failed: ") +
            describeException(std::current_exception()));
  }
  if (!self) co_return;
  if (!started) showSnackBar(self, kTrackerFailed, Millis(4000));
  self->next();
}

}  // namespace pm
