#include "features/onboarding/presentation/onboarding_steps.h"

#include "core/domain/tracking_category.h"
#include "core/extensions/seconds_format.h"
#include "core/store/box.h"
#include "core/theme/app_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pm {

namespace {

constexpr int kIconSize = 56;
constexpr int kValueSlotWidth = 88;
constexpr char16_t kMinusGlyph = 0xE15B;  // "remove" in Material Icons
constexpr int kStep = 30;

QColor colorOf(TrackingCategory category) { return QColor::fromRgba(TrackingCategoryX::color(category)); }
IconRef iconOf(TrackingCategory category) { return IconRef::of(TrackingCategoryX::icon(category)); }

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QPushButton* stepButton(const QString& glyph, QWidget* parent) {
  auto* button = new QPushButton(glyph, parent);
  button->setFont(materialIconFont(20));
  button->setStyleSheet(QStringLiteral("font-size: 20px; padding: 6px;"));
  button->setFixedSize(40, 40);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QString hourText(int hour) { return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')); }

// The 30-minute stepper between its bounds: a step that would leave them has no action.
void showMinutes(StepperTile* tile, int minutes, int lowest, int highest,
                 const std::function<void(int)>& changed) {
  StepperTile::Action minus;
  StepperTile::Action plus;
  if (minutes > lowest)
    minus = [changed, minutes] {
      if (changed) changed(minutes - kStep);
    };
  if (minutes < highest)
    plus = [changed, minutes] {
      if (changed) changed(minutes + kStep);
    };
  tile->setValue(SecondsFormat::toHourMin(minutes), std::move(minus), std::move(plus));
}

// A round dot in a category's colour, for its row.
QIcon dotIcon(QColor color) {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(6, 6, 12, 12));
  return QIcon(pixmap);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

OnboardingFormBody::OnboardingFormBody(IconRef icon, QColor color, const QString& title,
                                       const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  _icon = new QLabel(this);
  _icon->setObjectName(QStringLiteral("icon"));
  _icon->setAlignment(Qt::AlignCenter);
  setIcon(icon, color);
  layout->addWidget(_icon);
  auto* titleLabel = plainLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("title"));
  styleLabel(titleLabel, TextStyle::headlineSmall, QFont::Bold);
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  layout->addWidget(titleLabel);
  _subtitle = plainLabel(subtitle, this);
  _subtitle->setObjectName(QStringLiteral("subtitle"));
  styleLabel(_subtitle, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
  _subtitle->setAlignment(Qt::AlignCenter);
  _subtitle->setWordWrap(true);
  layout->addWidget(_subtitle);
  layout->addSpacing(12);
  _children = new QVBoxLayout;
  _children->setSpacing(12);
  layout->addLayout(_children);
}

void OnboardingFormBody::addChild(QWidget* child) {
  child->setParent(this);
  _children->addWidget(child);
}

void OnboardingFormBody::setSubtitle(const QString& subtitle) { _subtitle->setText(subtitle); }

void OnboardingFormBody::setIcon(IconRef icon, QColor color) {
  _icon->setPixmap(icon.pixmap(color, kIconSize, devicePixelRatioF()));
}

// ---------------------------------------------------------------------------------------------------

ModeSetupStep::ModeSetupStep(FocusMode mode, Changed onChanged, QWidget* parent)
    : OnboardingFormBody(
          IconRef::of(FocusModeX::icon(mode)), QColor::fromRgba(FocusModeX::color(mode)),
          QStringLiteral("Your current mode"),
          QStringLiteral(
              "Your mode tailors targets and planning to what you\u2019re doing right now. You can "
              "switch it anytime from the home screen."),
          parent),
      _onChanged(std::move(onChanged)) {
  auto* row = new QWidget;
  auto* buttons = new QHBoxLayout(row);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  for (FocusMode m : allFocusModes) {
    auto* button = new QPushButton(FocusModeX::label(m), row);
    button->setObjectName(QStringLiteral("mode-") + FocusModeX::name(m));
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, m] {
      if (_onChanged) _onChanged(m);
    });
    buttons->addWidget(button, 1);
    _buttons << button;
  }
  addChild(row);
  _description = plainLabel(QString(), this);
  _description->setObjectName(QStringLiteral("modeDescription"));
  styleLabel(_description, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
  _description->setAlignment(Qt::AlignCenter);
  _description->setWordWrap(true);
  addChild(_description);
  setMode(mode);
}

void ModeSetupStep::setMode(FocusMode mode) {
  const QColor color = QColor::fromRgba(FocusModeX::color(mode));
  setIcon(IconRef::of(FocusModeX::icon(mode)), color);
  for (FocusMode m : allFocusModes) {
    QPushButton* button = _buttons[static_cast<int>(m)];
    const QColor c = QColor::fromRgba(FocusModeX::color(m));
    if (m == mode) {
      QColor tint = c;
      tint.setAlphaF(0.15);
      button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 2px solid %2; color: %2; "
                                           "font-weight: bold; border-radius: 12px; padding: 8px; }")
                                .arg(tint.name(QColor::HexArgb), c.name()));
    } else {
      button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; "
                                           "color: %2; border-radius: 12px; padding: 8px; }")
                                .arg(themeColors().outlineVariant.name(), themeColors().onSurface.name()));
    }
  }
  _description->setText(FocusModeX::description(mode));
}

QPushButton* ModeSetupStep::button(FocusMode mode) const { return _buttons.value(static_cast<int>(mode)); }

QString ModeSetupStep::description() const { return _description->text(); }

// ---------------------------------------------------------------------------------------------------

OnboardingDot::OnboardingDot(bool active, QWidget* parent)
    : QWidget(parent), _active(active), _width(active ? kWide : kNarrow) {
  setFixedSize(kWide, kNarrow);
  setObjectName(QStringLiteral("onboardingDot"));
}

OnboardingDot::~OnboardingDot() = default;

void OnboardingDot::setActive(bool active) {
  if (active == _active) return;
  _active = active;
  _from = _width;
  _startMs = appClock().nowMs();
  _timer = appClock().periodic(Millis(16), [this] { step(); });
}

void OnboardingDot::step() {
  constexpr double kDurationMs = 200;
  const double t = std::clamp((appClock().nowMs() - _startMs) / kDurationMs, 0.0, 1.0);
  const double target = _active ? kWide : kNarrow;
  _width = _from + (target - _from) * t;
  setFixedWidth(static_cast<int>(std::ceil(_width)));
  if (t >= 1) _timer.reset();
  update();
}

void OnboardingDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_active ? themeColors().primary : themeColors().outlineVariant);
  painter.drawRoundedRect(QRectF(0, 0, _width, kNarrow), kNarrow / 2.0, kNarrow / 2.0);
}

OnboardingProgress::OnboardingProgress(int count, int current, QWidget* parent)
    : QWidget(parent), _current(current) {
  setObjectName(QStringLiteral("onboardingProgress"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 12, 0, 20);
  row->setSpacing(6);
  row->addStretch(1);
  for (int i = 0; i < count; ++i) {
    auto* dot = new OnboardingDot(i == current, this);
    dot->setFixedWidth(i == current ? OnboardingDot::kWide : OnboardingDot::kNarrow);
    _dots << dot;
    row->addWidget(dot);
  }
  row->addStretch(1);
}

void OnboardingProgress::setCurrent(int current) {
  _current = current;
  for (int i = 0; i < _dots.size(); ++i) _dots[i]->setActive(i == current);
}

// ---------------------------------------------------------------------------------------------------

StepperTile::StepperTile(const QString& label, QWidget* parent) : QFrame(parent) {
  setProperty("pmCard", true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 8, 12, 8);
  auto* name = plainLabel(label, this);
  name->setObjectName(QStringLiteral("label"));
  styleLabel(name, TextStyle::bodyLarge, QFont::DemiBold);
  layout->addWidget(name, 1);
  _minus = stepButton(QString(QChar(kMinusGlyph)), this);
  _minus->setObjectName(QStringLiteral("minus"));
  layout->addWidget(_minus);
  _value = plainLabel(QString(), this);
  _value->setObjectName(QStringLiteral("value"));
  styleLabel(_value, TextStyle::titleMedium, QFont::Bold);
  _value->setAlignment(Qt::AlignCenter);
  _value->setFixedWidth(kValueSlotWidth);
  layout->addWidget(_value);
  _plus = stepButton(materialGlyph(MaterialIcon::add), this);
  _plus->setObjectName(QStringLiteral("plus"));
  layout->addWidget(_plus);
  connect(_minus, &QPushButton::clicked, this, [this] {
    if (_minusAction) _minusAction();
  });
  connect(_plus, &QPushButton::clicked, this, [this] {
    if (_plusAction) _plusAction();
  });
  setValue(QString(), nullptr, nullptr);
}

void StepperTile::setValue(const QString& valueText, Action minus, Action plus) {
  _value->setText(valueText);
  _minusAction = std::move(minus);
  _plusAction = std::move(plus);
  _minus->setEnabled(bool(_minusAction));
  _plus->setEnabled(bool(_plusAction));
}

QString StepperTile::valueText() const { return _value->text(); }

// ---------------------------------------------------------------------------------------------------

CategorySelectCard::CategorySelectCard(const QString& title, Toggle toggle, QWidget* parent)
    : QFrame(parent), _toggle(std::move(toggle)) {
  setProperty("pmCard", true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  auto* titleLabel = plainLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("title"));
  styleLabel(titleLabel, TextStyle::titleSmall, QFont::DemiBold);
  layout->addWidget(titleLabel);
  _rows = new QVBoxLayout;
  _rows->setSpacing(2);
  layout->addLayout(_rows);
  rebuild();
}

void CategorySelectCard::setCategories(const QList<AppCategory>& categories,
                                       const QStringList& selectedKeys) {
  _categories = categories;
  _selected = selectedKeys;
  rebuild();
}

void CategorySelectCard::rebuild() {
  while (QLayoutItem* item = _rows->takeAt(0)) {
    // Later: the owner may show a new selection from within a row's own click.
    if (QWidget* widget = item->widget()) {
      widget->setObjectName(QString());
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  if (_categories.isEmpty()) {
    auto* empty = plainLabel(QString::fromUtf8(kEmptyText), this);
    empty->setObjectName(QStringLiteral("empty"));
    styleLabel(empty, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
    empty->setWordWrap(true);
    _rows->addWidget(empty);
    return;
  }
  for (const AppCategory& category : _categories) {
    const QString key = keyOf(category);
    // A check box shows its text as plain text: a category name is the user's.
    auto* row = new QCheckBox(category.name, this);
    row->setObjectName(key);
    row->setIcon(dotIcon(QColor::fromRgba(static_cast<QRgb>(category.colorValue))));
    row->setChecked(_selected.contains(key));
    // The box stands out from the card in both themes.
    QPalette palette = row->palette();
    palette.setColor(QPalette::Base, themeColors().surfaceContainerHighest);
    palette.setColor(QPalette::Window, themeColors().outline);
    row->setPalette(palette);
    connect(row, &QCheckBox::clicked, this, [this, row, key](bool ticked) {
      // The owner decides: the tick shows the selection it passes back.
      row->setChecked(_selected.contains(key));
      if (_toggle) _toggle(key, ticked);
    });
    _rows->addWidget(row);
  }
}

// ---------------------------------------------------------------------------------------------------

SleepSetupStep::SleepSetupStep(int bedtimeHour, int wakeHour, Changed onChanged, QWidget* parent)
    : OnboardingFormBody(iconOf(TrackingCategory::sleep), colorOf(TrackingCategory::sleep),
                         QStringLiteral("Your sleep schedule"), QString(), parent),
      _onChanged(std::move(onChanged)) {
  _bedtime = new StepperTile(QStringLiteral("Bedtime"));
  _bedtime->setObjectName(QStringLiteral("bedtime"));
  addChild(_bedtime);
  _wake = new StepperTile(QStringLiteral("Wake up"));
  _wake->setObjectName(QStringLiteral("wake"));
  addChild(_wake);
  setHours(bedtimeHour, wakeHour);
}

QString SleepSetupStep::subtitleFor(int bedtimeHour, int wakeHour) {
  const int minutes = ((wakeHour - bedtimeHour + 24) % 24) * 60;
  return QStringLiteral("Set your usual bedtime and wake time. That\u2019s ") +
         SecondsFormat::toHourMin(minutes) +
         QStringLiteral(" of sleep \u2014 we\u2019ll use it as your nightly target.");
}

void SleepSetupStep::setHours(int bedtimeHour, int wakeHour) {
  setSubtitle(subtitleFor(bedtimeHour, wakeHour));
  const Changed report = _onChanged;
  const auto changed = [report](int bedtime, int wake) {
    if (report) report(bedtime, wake);
  };
  // Around the clock: 0 after 23, 23 before 0; both hours always go with the change.
  const auto around = [](int hour, int by) { return (hour + by + 24) % 24; };
  _bedtime->setValue(
      hourText(bedtimeHour), [=] { changed(around(bedtimeHour, -1), wakeHour); },
      [=] { changed(around(bedtimeHour, 1), wakeHour); });
  _wake->setValue(
      hourText(wakeHour), [=] { changed(bedtimeHour, around(wakeHour, -1)); },
      [=] { changed(bedtimeHour, around(wakeHour, 1)); });
}

// ---------------------------------------------------------------------------------------------------

SportSetupStep::SportSetupStep(int weeklyMinutes, Changed onChanged, QWidget* parent)
    : OnboardingFormBody(
          iconOf(TrackingCategory::sport), colorOf(TrackingCategory::sport),
          QStringLiteral("Your sport goal"),
          QStringLiteral("Set how much sport you want to do each week. You can change this anytime in "
                         "Settings."),
          parent),
      _onChanged(std::move(onChanged)) {
  _tile = new StepperTile(QStringLiteral("Sport per week"));
  addChild(_tile);
  setMinutes(weeklyMinutes);
}

void SportSetupStep::setMinutes(int weeklyMinutes) {
  showMinutes(_tile, weeklyMinutes, kMin, kMax, _onChanged);
}

// ---------------------------------------------------------------------------------------------------

ScreenTimeRulesStep::ScreenTimeRulesStep(store::BoxStore& store, QWidget* parent)
    : OnboardingFormBody(
          iconOf(TrackingCategory::screenTime), colorOf(TrackingCategory::screenTime),
          QStringLiteral("App rules"),
          QStringLiteral("Rules group your apps into categories so your screen time is organised the way "
                         "you want. Tweak them now or leave the defaults \u2014 you can always change "
                         "them later."),
          parent),
      _store(&store) {
  _list = new QFrame;
  _list->setProperty("pmCard", true);
  auto* rows = new QVBoxLayout(_list);
  rows->setContentsMargins(16, 12, 16, 12);
  addChild(_list);
  if (auto box = _store->openedBox<AppCategoryRule>(QString::fromLatin1(kRulesBox)))
    _subscription = box->listen([this](const store::BoxEvent&) { reload(); });
  reload();
}

QStringList ScreenTimeRulesStep::patterns() const {
  QStringList out;
  for (QLabel* label : _list->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
    out << label->text();
  return out;
}

void ScreenTimeRulesStep::setRulesList(QWidget* list) {
  if (!list) return;
  _subscription.reset();
  _list->hide();
  addChild(list);
}

void ScreenTimeRulesStep::reload() {
  auto* rows = static_cast<QVBoxLayout*>(_list->layout());
  while (QLayoutItem* item = rows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  std::vector<AppCategoryRule> rules;
  if (auto box = _store->openedBox<AppCategoryRule>(QString::fromLatin1(kRulesBox))) rules = box->values();
  std::stable_sort(rules.begin(), rules.end(), [](const AppCategoryRule& a, const AppCategoryRule& b) {
    return a.sortOrder < b.sortOrder;
  });
  for (const AppCategoryRule& rule : rules) {
    auto* row = plainLabel(rule.pattern, _list);
    styleLabel(row, TextStyle::bodyMedium);
    rows->addWidget(row);
  }
  _list->setVisible(!rules.empty());
}

// ---------------------------------------------------------------------------------------------------

ScreenTimeCountsStep::ScreenTimeCountsStep(int dailyLimitMinutes, QStringList countedKeys,
                                           QList<AppCategory> categories, LimitChanged onLimitChanged,
                                           CategorySelectCard::Toggle onToggle, QWidget* parent)
    : OnboardingFormBody(iconOf(TrackingCategory::screenTime), colorOf(TrackingCategory::screenTime),
                         QStringLiteral("Counts as screen time"),
                         QStringLiteral("Choose which categories count toward your daily limit."), parent),
      _onLimitChanged(std::move(onLimitChanged)),
      _categories(std::move(categories)) {
  _tile = new StepperTile(QStringLiteral("Daily limit"));
  addChild(_tile);
  _card = new CategorySelectCard(QStringLiteral("Counts toward the limit"), std::move(onToggle));
  addChild(_card);
  setValues(dailyLimitMinutes, std::move(countedKeys));
}

void ScreenTimeCountsStep::setValues(int dailyLimitMinutes, QStringList countedKeys) {
  _counted = std::move(countedKeys);
  showMinutes(_tile, dailyLimitMinutes, kMin, kMax, _onLimitChanged);
  _card->setCategories(_categories, _counted);
}

void ScreenTimeCountsStep::setCategories(QList<AppCategory> categories) {
  _categories = std::move(categories);
  _card->setCategories(_categories, _counted);
}

// ---------------------------------------------------------------------------------------------------

ScreenTimeFocusStep::ScreenTimeFocusStep(QStringList focusKeys, QList<AppCategory> categories,
                                         CategorySelectCard::Toggle onToggle, QWidget* parent)
    : OnboardingFormBody(
          iconOf(TrackingCategory::screenTime), colorOf(TrackingCategory::screenTime),
          QStringLiteral("Auto soft focus"),
          QStringLiteral("Some apps are focused work, not idle scrolling. Pick the categories that should "
                         "automatically count as \"soft focus\" \u2014 time spent in them is credited "
                         "toward your focus even without starting a timer."),
          parent),
      _keys(std::move(focusKeys)),
      _categories(std::move(categories)) {
  _card = new CategorySelectCard(QStringLiteral("Counts as focus"), std::move(onToggle));
  addChild(_card);
  _card->setCategories(_categories, _keys);
}

void ScreenTimeFocusStep::setKeys(QStringList focusKeys) {
  _keys = std::move(focusKeys);
  _card->setCategories(_categories, _keys);
}

void ScreenTimeFocusStep::setCategories(QList<AppCategory> categories) {
  _categories = std::move(categories);
  _card->setCategories(_categories, _keys);
}

}  // namespace pm
