#include "features/sport/presentation/sport_category_detail.h"

#include "core/async/clock.h"
#include "core/extensions/seconds_format.h"
#include "core/widgets/bar_column_chart.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/color_picker_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/donut_chart.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/level_chip.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/segmented_bar.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/sport/application/sport_notifier.h"
#include "features/sport/domain/sport_weeks.h"
#include "features/sport/presentation/sport_color_chips.h"
#include "features/sport/presentation/sport_session_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pm {

namespace {

constexpr char16_t kExpandGlyph = 0xE5CF;  // "expand_more"
constexpr char16_t kAddGlyph = 0xE145;     // "add"
constexpr char16_t kSyncGlyph = 0xE627;    // "sync"
constexpr int kMaxSportHours = 23;

QToolButton* iconButton(char16_t glyph, const QString& tip, const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setIcon(glyphPixmap(glyph, themeColors().onSurfaceVariant, 22));
  b->setIconSize(QSize(22, 22));
  return b;
}

// "Delete this session?" with Cancel and Delete; only Delete answers yes.
Task<bool> askDeleteSession(QWidget* context, QString text) {
  ConfirmDialogContent content;
  content.title = QStringLiteral("Delete this session?");
  content.text = std::move(text);
  content.yesText = QStringLiteral("Delete");
  content.yesName = QStringLiteral("dialogDelete");
  content.noName = QStringLiteral("dialogCancel");
  content.yesKind = "text";
  content.dialogName = QStringLiteral("deleteSessionDialog");
  co_return co_await askConfirm(context, std::move(content));
}

}  // namespace

// ---- LogSportSheet

LogSportSheet::LogSportSheet(Log onLog, QWidget* parent) : QWidget(parent), _onLog(std::move(onLog)) {
  setObjectName(QStringLiteral("logSportSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 8, 24, 24);
  col->setSpacing(12);
  auto* title = plainText(QStringLiteral("Log Activity"), this);
  title->setObjectName(QStringLiteral("sheetTitle"));
  styleLabel(title, TextStyle::titleLarge, QFont::Bold);
  col->addWidget(title);
  auto* typeLabel = plainText(QStringLiteral("Sport type"), this);
  styleLabel(typeLabel, TextStyle::labelLarge, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(typeLabel);
  auto* chips = new FlowRow(this);
  QPointer<LogSportSheet> self = this;
  for (const QString& type : sportTypes()) {
    auto* chip = new QPushButton(type, chips);
    chip->setObjectName(QStringLiteral("sportChip"));
    chip->setCheckable(true);
    setButtonKind(chip, "outlined");
    connect(chip, &QPushButton::clicked, this, [self, type] {
      if (self) self->setType(type);
    });
    _chips << chip;
  }
  col->addWidget(chips);
  auto* durationLabel = plainText(QStringLiteral("Duration"), this);
  styleLabel(durationLabel, TextStyle::labelLarge, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(durationLabel);
  _duration = new QPushButton(this);
  _duration->setObjectName(QStringLiteral("sportDuration"));
  setButtonKind(_duration, "outlined");
  _duration->setMinimumHeight(48);
  _duration->setLayoutDirection(Qt::RightToLeft);
  _duration->setIcon(glyphPixmap(kExpandGlyph, themeColors().onSurfaceVariant, 18));
  connect(_duration, &QPushButton::clicked, this, [self] {
    if (!self) return;
    QPointer<LogSportSheet> sheet = self;
    openScrollTimePicker(self, self->_minutes,
                         {.mode = ScrollTimePickerMode::duration, .maxHours = 5, .minuteStep = 5},
                         [sheet](std::optional<int> picked) {
                           if (sheet && picked) sheet->pickMinutes(*picked);
                         });
  });
  col->addWidget(_duration);
  _save = new QPushButton(QStringLiteral("Save"), this);
  _save->setObjectName(QStringLiteral("saveSport"));
  setButtonKind(_save, "filled");
  _save->setMinimumHeight(48);
  connect(_save, &QPushButton::clicked, this, [self] {
    if (self && self->_onLog) self->_onLog(self->_type, qint64(self->_minutes) * 60);
  });
  col->addWidget(_save);
  redraw();
}

void LogSportSheet::setType(const QString& type) {
  _type = type;
  redraw();
}

void LogSportSheet::pickMinutes(int minutes) {
  _minutes = SportWeeks::pickedMinutes(_minutes, minutes);
  redraw();
}

void LogSportSheet::redraw() {
  for (QPushButton* chip : _chips) {
    const bool current = chip->text() == _type;
    chip->setChecked(current);
    setButtonKind(chip, current ? "tonal" : "outlined");
    repolish(chip);
  }
  _duration->setText(SecondsFormat::toHourMin(_minutes));
}

// ---- SportCategoryDetail

SportCategoryDetail::SportCategoryDetail(ProviderContainer* container)
    : CategoryScreenFrame(QStringLiteral("Sport"), QStringLiteral("sportCategoryDetail"), container) {}

void SportCategoryDetail::select(int index, int count) {
  _selected = index >= count - 1 ? std::nullopt : std::optional<int>(index);
  rebuildNow();
}

LogSportSheet* SportCategoryDetail::logActivity() {
  ProviderContainer* container = &ref().container();
  if (!container->read(homeProvider).sportEnabled)
    startDetached(container->notifier(homeProvider).setSportEnabled(true));
  auto holder = std::make_shared<QPointer<BottomSheet>>();
  auto* content = new LogSportSheet([container, holder](QString type, qint64 seconds) {
    // Not awaited: a failure reaches the error hook, the sheet is already gone.
    startDetached(container->notifier(sportProvider).logSession(seconds, std::move(type)),
                  QStringLiteral("sport"));
    if (*holder) (*holder)->finish();
  });
  auto* sheet = new BottomSheet(this, content);
  *holder = sheet;
  sheet->open();
  return content;
}

Task<> SportCategoryDetail::syncFromHealth() {
  QPointer<SportCategoryDetail> self = this;
  ProviderContainer* container = &ref().container();
  _busy = true;
  rebuildNow();
  int count = 0;
  try {
    count = co_await container->notifier(sportProvider).syncFromHealth();
  } catch (...) {
    if (self) {
      self->_busy = false;
      self->rebuildNow();
    }
    throw;  // to the error hook
  }
  if (!self) co_return;
  showSnackBar(self, count < 1 ? QStringLiteral("No new workouts found")
                               : QStringLiteral("Imported ") + QString::number(count) +
                                     QStringLiteral(" workout(s) from Health"));
  self->_busy = false;
  self->rebuildNow();
}

Task<> SportCategoryDetail::confirmDelete(SportSession session) {
  QPointer<SportCategoryDetail> self = this;
  ProviderContainer* container = &ref().container();
  const QString text =
      session.sportType + QStringLiteral(", ") + SportWeeks::minutesText(session.durationSeconds);
  const bool yes = co_await askDeleteSession(this, text);
  if (!yes || !self) co_return;
  co_await container->notifier(sportProvider).deleteSession(session.id);
}

void SportCategoryDetail::build(WidgetRef& ref) {
  clearPage();
  const CategorySettings settings = ref.watch(homeProvider);
  const std::vector<SportSession> sessions = ref.watch(sportProvider);
  const auto progress = ref.watch(sportProgressProvider);
  ProviderContainer* container = &ref.container();
  QPointer<SportCategoryDetail> self = this;
  QWidget* body = this->body();
  QVBoxLayout* col = column();

  if (addEnableIfOff(TrackingCategory::sport, settings.sportEnabled, settings.screenTimeEnabled)) return;

  // The bar: level, weekly target, health import, log.
  const int target = settings.targetFor(TrackingCategory::sport);
  addLevelAndTarget(TrackingCategory::sport, progress, target, kMaxSportHours);
  if (_busy) {
    actions()->addWidget(loadingBox(22));
  } else {
    auto* import =
        iconButton(kSyncGlyph, QStringLiteral("Import from Health"), QStringLiteral("importHealth"), nullptr);
    QObject::connect(import, &QToolButton::clicked, this, [self] {
      if (self) startDetached(self->syncFromHealth(), QStringLiteral("sport"));
    });
    actions()->addWidget(import);
  }
  auto* add = iconButton(kAddGlyph, QStringLiteral("Log activity"), QStringLiteral("logActivity"), nullptr);
  QObject::connect(add, &QToolButton::clicked, this, [self] {
    if (self) self->logActivity();
  });
  actions()->addWidget(add);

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
                                         [container] { container->invalidate(sportProgressProvider); }));
  } else {
    col->addWidget(loadingBox(80, body));
  }
  addDivider();

  const QDateTime now = appClock().now();
  const auto colorOf = [&](const QString& type) {
    return QColor::fromRgba(sportColorOf(settings.sportColors, type));
  };

  // 3. The last four weeks.
  const QDate monday = SportWeeks::selectedMonday(now, _selected);
  std::optional<QList<int>> ofWeek;  // the listed week's sessions, when the chart has sorted them already
  if (!sessions.empty()) {
    addSection(QStringLiteral("Last 4 weeks"));
    const QList<SportWeekColumn> weeks = sportWeekColumns(sessions, now, _selected);
    for (const SportWeekColumn& w : weeks)
      if (w.monday == monday) ofWeek = w.sessions;
    QList<BarColumn> bars;
    for (const SportWeekColumn& w : weeks) {
      BarColumn b;
      b.label = w.label;
      for (const auto& [type, seconds] : w.totals)
        b.segments.append(makeSegment(type, double(seconds), colorOf(type)));
      b.highlighted = w.selected;
      b.bubbleTitle = w.bubbleTitle;
      b.bubbleDetail = w.bubbleValue;
      bars.append(b);
    }
    BarColumnChartOptions options;
    options.height = 150;
    options.barColor = QColor::fromRgba(kDefaultSportColor);
    if (target * 60 >= 1) options.target = double(target) * 60;
    auto* chart = new BarColumnChart(bars, options, body);
    chart->setObjectName(QStringLiteral("sportWeekChart"));
    col->addWidget(chart);
    const SportWeekColumn& current = weeks.last();
    if (showsSportDonut(current)) {
      QList<ChartSegment> parts;
      for (const auto& [type, seconds] : current.totals)
        parts.append(
            makeSegment(type, double(seconds), colorOf(type), SecondsFormat::secondsToHourMin(seconds)));
      DonutChartOptions donutOptions;
      donutOptions.size = 150;
      donutOptions.centerTitle = SecondsFormat::secondsToHourMin(current.total);
      donutOptions.centerSubtitle = QStringLiteral("this week");
      auto* donut = new DonutChart(parts, donutOptions, body);
      donut->setObjectName(QStringLiteral("sportDonut"));
      col->addWidget(donut, 0, Qt::AlignHCenter);
      auto* legend = new ChartLegend(parts, true, body);
      legend->setObjectName(QStringLiteral("sportLegend"));
      col->addWidget(legend);
    }
    addDivider();
  }

  // 4. Colours.
  addSection(QStringLiteral("Sport colors"));
  std::vector<SportColorChips::Chip> chips;
  for (const QString& type : sportTypes()) chips.push_back({type, colorOf(type), {}});
  col->addWidget(new SportColorChips(
      std::move(chips),
      [self, container](const QString& type, const QColor& color) {
        if (!self) return;
        openColorPickerDialog(self, color, [container, type](std::optional<QColor> picked) {
          if (picked) startDetached(container->notifier(homeProvider).setSportColor(type, picked->rgba()));
        });
      },
      body));
  addDivider();

  // 6. The sessions of the selected week.
  auto* heading = addSection(SportWeeks::heading(monday, !_selected));
  heading->setObjectName(QStringLiteral("weekHeading"));
  if (!ofWeek) ofWeek = SportWeeks::sessionsOfWeek(sessions, monday);
  if (!ofWeek->isEmpty()) {
    std::vector<SportSessionList::Row> rows;
    rows.reserve(std::size_t(ofWeek->size()));
    for (const int index : *ofWeek) {
      const SportSession& s = sessions[std::size_t(index)];
      rows.push_back(
          {s, colorOf(s.sportType), s.sportType, SportWeeks::minutesText(s.durationSeconds), {}, {}});
    }
    col->addWidget(new SportSessionList(
        std::move(rows),
        [self](const SportSession& s) {
          if (self) startDetached(self->confirmDelete(s), QStringLiteral("sport"));
        },
        body));
  }
  if (ofWeek->isEmpty())
    col->addWidget(compactEmpty(QStringLiteral("No sessions this week. Tap + to log an activity."), body));

  // 7. Stop.
  addDivider();
  col->addWidget(new StopTrackingButton(TrackingCategory::sport, [container] {
    startDetached(container->notifier(homeProvider).setSportEnabled(false));
  }));
  col->addStretch(1);
}

}  // namespace pm
