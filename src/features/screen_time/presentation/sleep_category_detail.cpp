#include "features/screen_time/presentation/sleep_category_detail.h"

#include "core/async/clock.h"
#include "core/extensions/seconds_format.h"
#include "core/services/stats_publish.h"
#include "core/theme/app_theme.h"
#include "core/utils/crash_hook.h"
#include "core/utils/error.h"
#include "core/utils/log.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/level_chip.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/home/application/timeline_providers.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/home/presentation/week_timeline.h"
#include "features/screen_time/application/sleep_providers.h"
#include "features/screen_time/data/sleep_history_repository.h"
#include "features/settings/presentation/locations_sheet.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

namespace {

constexpr char16_t kExpandGlyph = 0xE5CF;  // "expand_more"
constexpr char16_t kBedGlyph = 0xE53A;     // "hotel"
constexpr char16_t kSunGlyph = 0xE430;     // "wb_sunny"
constexpr char16_t kInfoGlyph = 0xE88E;    // "info_outline"
constexpr int kMaxSleepHours = 12;

// A settings row: icon, title (and subtitle, wrapped) and a trailing control. The icon and the texts are
// painted by the row and the control placed by it, where a layout of labels used to put them (a widget
// per text made the screen slow to build).
class ListRow : public QWidget {
 public:
  static constexpr int kIcon = 22;
  static constexpr int kGap = 12;     // between icon, texts and control
  static constexpr int kMargin = 4;   // above and below the contents
  static constexpr int kTextGap = 2;  // between title and subtitle

  ListRow(std::optional<char16_t> glyph, QString title, QString subtitle, QWidget* trailing, QWidget* parent)
      : QWidget(parent),
        _glyph(glyph),
        _title(std::move(title)),
        _subtitle(std::move(subtitle)),
        _trailing(trailing),
        _titleFont(AppTheme::current().font(TextStyle::bodyLarge, -1, kDefaultSpacing)),
        _subtitleFont(AppTheme::current().font(TextStyle::bodySmall, -1, kDefaultSpacing)) {
    _trailing->setParent(this);
    // Measured as a label measures its text: top aligned (centring would round).
    const QRect titleBox =
        QFontMetrics(_titleFont).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, _title);
    _titleSize = titleBox.size();
  }

  bool hasHeightForWidth() const override { return !_subtitle.isEmpty(); }
  // Layouts ask again and again while the page is built; the answers stay for the row's life (a new
  // text or theme builds a new row).
  int heightForWidth(int width) const override {
    const auto it = _heights.constFind(width);
    if (it != _heights.constEnd()) return *it;
    const int h =
        std::max({_glyph ? kIcon : 0, textsHeight(textWidth(width)), trailingSize(0).height()}) + 2 * kMargin;
    _heights.insert(width, h);
    return h;
  }
  QSize sizeHint() const override {
    if (!_hint) {
      const int width = textX() + _titleSize.width() + kGap + _trailing->sizeHint().width();
      _hint = QSize(width, heightForWidth(width));
    }
    return *_hint;
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize t = trailingSize(height() - 2 * kMargin);
    _trailing->setGeometry(width() - t.width(), kMargin + (height() - 2 * kMargin - t.height()) / 2,
                           t.width(), t.height());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ThemeColors& theme = themeColors();
    const int inner = height() - 2 * kMargin;
    if (_glyph) {
      const QPixmap icon = IconRef{IconRef::Font::material, *_glyph}.pixmap(theme.onSurfaceVariant, kIcon,
                                                                            devicePixelRatioF());
      p.drawPixmap(QPoint(0, kMargin + (inner - kIcon) / 2), icon);
    }
    const int x = textX(), w = textWidth(width());
    // The texts share what a taller control leaves, as the labels in their column did.
    const int subtitleH = _subtitle.isEmpty() ? 0 : subtitleHeight(w);
    const int natural = _titleSize.height() + (_subtitle.isEmpty() ? 0 : kTextGap + subtitleH);
    const int extra = std::max(0, inner - natural);
    const int titleH = _titleSize.height() + (_subtitle.isEmpty() ? extra : extra / 2);
    p.setFont(_titleFont);
    p.setPen(theme.onSurface);
    p.drawText(QRect(x, kMargin, w, titleH), Qt::AlignLeft | Qt::AlignVCenter, _title);
    if (!_subtitle.isEmpty()) {
      p.setFont(_subtitleFont);
      p.setPen(theme.onSurfaceVariant);
      p.drawText(QRect(x, kMargin + titleH + kTextGap, w, subtitleH + extra - extra / 2),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _subtitle);
    }
  }

 private:
  int textX() const { return _glyph ? kIcon + kGap : 0; }
  int textWidth(int width) const {
    return std::max(0, width - textX() - kGap - _trailing->sizeHint().width());
  }
  int subtitleHeight(int width) const {
    return QFontMetrics(_subtitleFont)
        .boundingRect(QRect(0, 0, width, 2000), Qt::AlignLeft | Qt::TextWordWrap, _subtitle)
        .height();
  }
  int textsHeight(int width) const {
    return _titleSize.height() + (_subtitle.isEmpty() ? 0 : kTextGap + subtitleHeight(width));
  }
  // The control's size in a row of that inner height, as a layout sizes it: its hint, taller only when
  // its policy lets it grow.
  QSize trailingSize(int inner) const {
    const QSize hint = _trailing->sizeHint();
    const bool grows = _trailing->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag;
    const int h =
        grows ? std::min(std::max(inner, hint.height()), _trailing->maximumHeight()) : hint.height();
    return {hint.width(), h};
  }

  std::optional<char16_t> _glyph;
  QString _title;
  QString _subtitle;
  QWidget* _trailing;
  QFont _titleFont;
  QFont _subtitleFont;
  QSize _titleSize;
  mutable QHash<int, int> _heights;
  mutable std::optional<QSize> _hint;
};

QWidget* listRow(QWidget* parent, std::optional<char16_t> glyph, const QString& title,
                 const QString& subtitle, QWidget* trailing) {
  return new ListRow(glyph, title, subtitle, trailing, parent);
}

QString clockOf(int minutes) { return SecondsFormat::toClock(qint64(minutes)); }

// A label over a framed value with an expand mark.
QWidget* timeField(const QString& label, QPushButton* value, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto* l = plainText(label, box);
  styleLabel(l, TextStyle::labelLarge, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(l);
  setButtonKind(value, "outlined");
  value->setMinimumHeight(48);
  value->setLayoutDirection(Qt::RightToLeft);  // the expand mark after the value
  col->addWidget(value);
  return box;
}

}  // namespace

// ---- LogSleepSheet

LogSleepSheet::LogSleepSheet(Save onSave, QWidget* parent) : QWidget(parent), _onSave(std::move(onSave)) {
  setObjectName(QStringLiteral("logSleepSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 8, 24, 24);
  col->setSpacing(16);
  auto* title = plainText(QStringLiteral("Log Sleep"), this);
  title->setObjectName(QStringLiteral("sheetTitle"));
  styleLabel(title, TextStyle::titleLarge, QFont::Bold);
  col->addWidget(title);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(16);
  _bedField = new QPushButton(this);
  _bedField->setObjectName(QStringLiteral("bedField"));
  _wakeField = new QPushButton(this);
  _wakeField->setObjectName(QStringLiteral("wakeField"));
  const QPixmap expand = glyphPixmap(kExpandGlyph, themeColors().onSurfaceVariant, 18);
  _bedField->setIcon(expand);
  _wakeField->setIcon(expand);
  fields->addWidget(timeField(QStringLiteral("Bedtime"), _bedField, this), 1);
  fields->addWidget(timeField(QStringLiteral("Wake"), _wakeField, this), 1);
  col->addLayout(fields);
  _length = plainText(QString(), this);
  _length->setObjectName(QStringLiteral("sleepLength"));
  _length->setAlignment(Qt::AlignCenter);
  styleLabel(_length, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(_length);
  _save = new QPushButton(QStringLiteral("Save"), this);
  _save->setObjectName(QStringLiteral("saveSleep"));
  setButtonKind(_save, "filled");
  _save->setMinimumHeight(48);
  col->addWidget(_save);

  QPointer<LogSleepSheet> self = this;
  connect(_bedField, &QPushButton::clicked, this, [self] {
    if (self) startDetached(self->pick(true));
  });
  connect(_wakeField, &QPushButton::clicked, this, [self] {
    if (self) startDetached(self->pick(false));
  });
  connect(_save, &QPushButton::clicked, this, [self] {
    if (self) startDetached(self->save());
  });
  redraw();
}

void LogSleepSheet::setBedMinutes(int minutes) {
  _bed = minutes;
  redraw();
}

void LogSleepSheet::setWakeMinutes(int minutes) {
  _wake = minutes;
  redraw();
}

void LogSleepSheet::redraw() {
  _night = resolveLoggedNight(appClock().now().toLocalTime().date(), _bed, _wake);
  _bedField->setText(clockOf(_bed));
  _wakeField->setText(clockOf(_wake));
  _length->setText(SecondsFormat::toHourMin(_night.minutes()) + QStringLiteral(" of sleep"));
}

Task<> LogSleepSheet::pick(bool bed) {
  QPointer<LogSleepSheet> self = this;
  const int initial = bed ? _bed : _wake;
  const ScrollTimePickerOptions options{.mode = ScrollTimePickerMode::timeOfDay};
  const std::optional<int> picked = co_await showScrollTimePicker(this, initial, options);
  if (!self || !picked) co_return;
  if (bed) self->setBedMinutes(*picked);
  else self->setWakeMinutes(*picked);
}

Task<> LogSleepSheet::save() {
  if (_saving || !_onSave) co_return;
  QPointer<LogSleepSheet> self = this;
  _saving = true;
  _save->setEnabled(false);
  const LoggedNight night = _night;
  Save action = _onSave;
  co_await action(night.bedtime, night.wake);
  if (!self) co_return;
  self->_saving = false;
  self->_save->setEnabled(true);
}

// ---- SleepCategoryDetail

SleepCategoryDetail::SleepCategoryDetail(ProviderContainer* container)
    : CategoryScreenFrame(QStringLiteral("Sleep"), QStringLiteral("sleepCategoryDetail"), container) {}

void SleepCategoryDetail::select(int index, int count) {
  _selected = index >= count - 1 ? std::nullopt : std::optional<int>(index);
  if (auto* header = findChild<CategoryProgressHeader*>(QStringLiteral("progressHeader")))
    header->setSelected(_selected);
}

void SleepCategoryDetail::pickScheduleHour(bool bedtime, int minutesOfDay) {
  HomeNotifier& home = ref().notifier(homeProvider);
  const int hour = scheduleHourOf(minutesOfDay);
  startDetached(bedtime ? home.setSleepBedtimeHour(hour) : home.setSleepWakeHour(hour));
}

Task<> SleepCategoryDetail::saveNight(QDateTime bedtime, QDateTime wake, QPointer<BottomSheet> sheet) {
  QPointer<SleepCategoryDetail> self = this;
  ProviderContainer* container = &ref().container();
  std::shared_ptr<SleepHistoryRepository> repository = container->read(sleepHistoryRepositoryProvider);
  try {
    co_await repository->saveRecord(bedtime, wake);
  } catch (...) {
    // The sheet stays open with its times; the user may try again.
    const QString why = describeException(std::current_exception());
    logLine(QStringLiteral("[sleep] save error: ") + why);
    if (self) showSnackBar(self, QStringLiteral("Could not save the night: ") + why);
    co_return;
  }
  if (!self) co_return;
  container->invalidate(sleepProgressProvider);
  container->invalidate(weekTimelineProvider);
  container->invalidate(todayTimelineProvider);
  triggerStatsPublish(*container);
  if (sheet) sheet->finish();
}

LogSleepSheet* SleepCategoryDetail::logSleep() {
  ProviderContainer* container = &ref().container();
  if (!container->read(homeProvider).sleepEnabled)
    startDetached(container->notifier(homeProvider).setSleepEnabled(true));
  QPointer<SleepCategoryDetail> self = this;
  auto holder = std::make_shared<QPointer<BottomSheet>>();
  auto* content = new LogSleepSheet([self, holder](QDateTime bed, QDateTime wake) -> Task<> {
    if (!self) return []() -> Task<> { co_return; }();
    return self->saveNight(std::move(bed), std::move(wake), *holder);
  });
  auto* sheet = new BottomSheet(this, content);
  *holder = sheet;
  sheet->open();
  return content;
}

void SleepCategoryDetail::build(WidgetRef& ref) {
  clearPage();
  const CategorySettings settings = ref.watch(homeProvider);
  const auto progress = ref.watch(sleepProgressProvider);
  const auto source = ref.watch(lastNightSleepSourceProvider);
  const auto week = ref.watch(weekTimelineProvider);
  const bool healthForSleep = ref.watch(healthSleepEnabledProvider);
  ProviderContainer* container = &ref.container();
  QPointer<SleepCategoryDetail> self = this;
  QWidget* body = this->body();
  QVBoxLayout* col = column();

  if (addEnableIfOff(TrackingCategory::sleep, settings.sleepEnabled, settings.screenTimeEnabled)) return;

  // The bar: level chip, then the nightly target.
  addLevelAndTarget(TrackingCategory::sleep, progress, settings.targetFor(TrackingCategory::sleep), kMaxSleepHours);

  // 1. Progress.
  if (progress.hasData()) {
    const int count = int(progress.value()->history.size());
    auto* header = new CategoryProgressHeader(*progress.value(), _selected, [self, count](int i) {
      if (self) self->select(i, count);
    });
    header->setObjectName(QStringLiteral("progressHeader"));
    col->addWidget(header);
  } else if (progress.hasError()) {
    col->addWidget(new InlineErrorWidget(QStringLiteral("Could not load"),
                                         [container] { container->invalidate(sleepProgressProvider); }));
  } else {
    col->addWidget(loadingBox(80, body));
  }
  addDivider();

  // 3. The last seven nights, each column from 16:00 to noon of its day.
  addSection(QStringLiteral("Last 7 nights"));
  if (week.hasData() && week.value()->size() >= 15) {
    const QDate today = appClock().now().toLocalTime().date();
    QList<QDate> days;
    for (int back = 6; back >= 0; --back) days << today.addDays(-back);
    auto columns = std::make_shared<EntryColumns>(week.value()->begin() + 8, week.value()->begin() + 15);
    WeekTimelineParams params;
    params.days = days;
    params.columns = std::move(columns);
    params.firstHour = 16;
    params.lastHour = 36;
    params.shiftHour = 16;
    params.dimNonSleep = true;
    auto* timeline = new WeekTimeline(std::move(params), container, body);
    timeline->setObjectName(QStringLiteral("sleepTimeline"));
    timeline->setFixedHeight(260);
    col->addWidget(timeline);
  } else if (week.hasError()) {
    col->addWidget(new InlineErrorWidget(QStringLiteral("Could not load"),
                                         [container] { container->invalidate(weekTimelineProvider); }));
  } else {
    col->addWidget(loadingBox(260, body));
  }

  // 4. Log sleep.
  auto* log = new QPushButton(QStringLiteral("Log sleep"), body);
  log->setObjectName(QStringLiteral("logSleep"));
  setButtonKind(log, "outlined");
  log->setMinimumHeight(48);
  QObject::connect(log, &QPushButton::clicked, this, [self] {
    if (self) self->logSleep();
  });
  col->addWidget(log);

  // 5. Where last night came from.
  if (const auto line = lastNightLine(source.hasData() ? *source.value() : std::nullopt)) {
    auto* row = new QWidget(body);
    row->setObjectName(QStringLiteral("lastNight"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(glyphLabel(kInfoGlyph, themeColors().onSurfaceVariant, 14, row));
    auto* text = plainText(*line, row);
    text->setObjectName(QStringLiteral("lastNightText"));
    styleLabel(text, TextStyle::bodySmall, -1, kDefaultSpacing, TextColor::subdued);
    h->addWidget(text, 1);
    col->addWidget(row);
  }

  // 6. The schedule.
  addSection(QStringLiteral("Sleep schedule"));
  for (const bool bed : {true, false}) {
    const int hour = bed ? settings.sleepBedtimeHour : settings.sleepWakeHour;
    auto* value = new QPushButton(scheduleHourText(hour), body);
    value->setObjectName(bed ? QStringLiteral("bedtimeHour") : QStringLiteral("wakeHour"));
    setButtonKind(value, "text");
    QObject::connect(value, &QPushButton::clicked, this, [self, bed, hour]() {
      if (!self) return;
      QPointer<SleepCategoryDetail> screen = self;
      openScrollTimePicker(self, hour * 60, {.mode = ScrollTimePickerMode::timeOfDay},
                           [screen, bed](std::optional<int> picked) {
                             if (screen && picked) screen->pickScheduleHour(bed, *picked);
                           });
    });
    col->addWidget(listRow(body, bed ? kBedGlyph : kSunGlyph,
                           bed ? QStringLiteral("Bedtime") : QStringLiteral("Wake time"), QString(), value));
  }

  // 7. The sources. No health service here: the switch shows the setting and stays off-limits.
  addSection(QStringLiteral("Sleep source"));
  auto* health = new SwitchButton(body);
  health->setObjectName(QStringLiteral("healthSleepSwitch"));
  health->setChecked(healthForSleep);
  health->setEnabled(false);
  col->addWidget(listRow(body, std::nullopt, QStringLiteral("Use Apple Health for sleep"),
                         QStringLiteral("Set on an iPhone / iPad; this device can’t access Apple Health"),
                         health));
  auto* screen = new SwitchButton(body);
  screen->setObjectName(QStringLiteral("sleepFromScreenSwitch"));
  screen->setChecked(settings.sleepFromScreen);
  QObject::connect(screen, &QAbstractButton::toggled, this, [container](bool on) {
    startDetached(container->notifier(homeProvider).setSleepFromScreen(on));
  });
  col->addWidget(listRow(body, std::nullopt, QStringLiteral("Detect sleep from screen"),
                         QStringLiteral("Infer sleep from long screen-off gaps, clamped to your schedule"),
                         screen));
  addDivider();

  // 8. Stop.
  col->addWidget(new StopTrackingButton(TrackingCategory::sleep, [container] {
    startDetached(container->notifier(homeProvider).setSleepEnabled(false));
  }));
  col->addStretch(1);
}

}  // namespace pm
