#include "features/stats/presentation/study_category_detail.h"

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/di/container_or.h"
#include "core/extensions/seconds_format.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/utils/larchwell_date_utils.h"
#include "core/widgets/bar_column_chart.h"
#include "core/widgets/center_column.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/level_chip.h"
#include "core/widgets/line_chart.h"
#include "core/widgets/section_header.h"
#include "core/widgets/segmented_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/home/data/category_settings_repository.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/home/presentation/time_window_list_editor.h"
#include "features/planning/data/topic_repository.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/presentation/app_category_parts.h"
#include "features/stats/application/stats_providers.h"
#include "features/stats/domain/study_places.h"
#include "features/stats/presentation/study_screen_parts.h"
#include "features/timer/data/saved_location_repository.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pm {

namespace {

constexpr char16_t kBackGlyph = 0xE5C4;     // "arrow_back"
constexpr char16_t kWeekGlyph = 0xE916;     // "date_range"
constexpr char16_t kStreakGlyph = 0xE80E;   // "whatshot"
constexpr char16_t kAverageGlyph = 0xE922;  // "show_chart"
constexpr char16_t kSessionGlyph = 0xE425;  // "timer"

QColor studyColor() { return QColor::fromRgba(kStudyColor); }

QLabel* text(const QString& s, QWidget* parent, TextStyle style = TextStyle::bodyMedium,
             TextColor color = TextColor::normal, int weight = -1) {
  auto* l = new QLabel(s, parent);
  l->setTextFormat(Qt::PlainText);
  styleLabel(l, style, weight, kDefaultSpacing, color);
  return l;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(
      QStringLiteral("background: %1; border: none;").arg(themeColors().outlineVariant.name()));
  return line;
}

// A band of the given height with a busy indicator.
QWidget* loadingBand(int height, QWidget* parent) {
  auto* band = new QWidget(parent);
  band->setObjectName(QStringLiteral("loadingBand"));
  band->setFixedHeight(height);
  auto* row = new QHBoxLayout(band);
  auto* busy = new QProgressBar(band);
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(120, 4);
  row->addWidget(busy, 0, Qt::AlignCenter);
  return band;
}

// A row of choices, one of them current.
QWidget* segmented(const QStringList& labels, int current, std::function<void(int)> choose, QWidget* parent,
                   const QString& name) {
  auto* box = new QWidget(parent);
  box->setObjectName(name);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const ThemeColors& c = themeColors();
  for (int i = 0; i < labels.size(); ++i) {
    auto* b = new QPushButton(labels[i], box);
    b->setObjectName(QStringLiteral("segment_") + labels[i]);
    b->setCheckable(true);
    b->setChecked(i == current);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(30);
    const QString radius =
        i == 0 ? QStringLiteral("border-top-left-radius: 15px; border-bottom-left-radius: 15px;")
        : i == labels.size() - 1
            ? QStringLiteral("border-top-right-radius: 15px; border-bottom-right-radius: 15px;")
            : QString();
    b->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; padding: 4px 12px; background: transparent; "
                       "color: %2; border-radius: 0; %3 }"
                       "QPushButton:checked { background: %4; color: %5; }")
            .arg(c.outline.name(), c.onSurface.name(), radius, c.secondaryContainer.name(),
                 c.onSecondaryContainer.name()));
    QObject::connect(b, &QPushButton::clicked, box, [choose, i] { choose(i); });
    row->addWidget(b);
  }
  return box;
}

// A horizontal bar filled to a share.
class FillBar : public QWidget {
 public:
  FillBar(double fill, QColor color, QWidget* parent)
      : QWidget(parent), _fill(fill), _color(std::move(color)) {
    setFixedHeight(8);
    setMinimumWidth(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor track = _color;
    track.setAlphaF(0.15f);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    if (_fill > 0) {
      p.setBrush(_color);
      p.drawRoundedRect(QRectF(0, 0, std::max(8.0, width() * _fill), height()), 4, 4);
    }
  }

 private:
  double _fill;
  QColor _color;
};

// A name, a bar and a time, as the apps and places list them.
QWidget* barRow(QWidget* icon, const QString& name, double fill, const QString& time, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("barRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 2);
  line->setSpacing(10);
  if (icon) {
    icon->setParent(row);
    line->addWidget(icon);
  }
  auto* label = text(name, row);
  label->setFixedWidth(140);
  label->setText(QFontMetrics(label->font()).elidedText(name, Qt::ElideRight, 140));
  label->setToolTip(name);
  label->setAccessibleName(name);
  line->addWidget(label);
  line->addWidget(new FillBar(fill, studyColor(), row), 1);
  auto* value = text(time, row, TextStyle::bodySmall, TextColor::subdued);
  value->setMinimumWidth(56);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(value);
  return row;
}

// The four figures: one row from 458 wide, else two rows of two.
class FocusTiles : public QWidget {
 public:
  explicit FocusTiles(QList<QWidget*> tiles, QWidget* parent) : QWidget(parent), _tiles(std::move(tiles)) {
    setObjectName(QStringLiteral("focusTiles"));
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(8);
    // The tiles take what the row gives them, so that the row never holds the screen wider.
    for (QWidget* t : _tiles) t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    arrange(2);
  }
  int rows() const { return _rows; }
  // The height at a width is known before the tiles move, so the column makes room for two rows.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    int tile = 0;
    for (QWidget* t : _tiles) tile = std::max(tile, t->sizeHint().height());
    return focusTileRows(width) == 1 ? tile : 2 * tile + _grid->verticalSpacing();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(focusTileRows(width())); }

 private:
  void arrange(int rows) {
    if (rows == _rows) return;
    _rows = rows;
    for (QWidget* t : _tiles) _grid->removeWidget(t);
    for (int i = 0; i < _tiles.size(); ++i) {
      if (rows == 1) _grid->addWidget(_tiles[i], 0, i);
      else _grid->addWidget(_tiles[i], i / 2, i % 2);
    }
    for (int col = 0; col < 4; ++col) _grid->setColumnStretch(col, rows == 1 || col < 2 ? 1 : 0);
  }
  QList<QWidget*> _tiles;
  QGridLayout* _grid;
  int _rows = 0;
};

QWidget* tile(char16_t glyph, const QString& value, const QString& label, bool highlighted, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("focusTile"));
  const ThemeColors& c = themeColors();
  QColor tint = studyColor();
  tint.setAlphaF(0.14f);
  box->setStyleSheet(
      QStringLiteral("QFrame#focusTile { background: %1; border-radius: 12px; %2 }")
          .arg(highlighted ? tint.name(QColor::HexArgb) : c.surfaceContainerHigh.name(),
               highlighted ? QStringLiteral("border: 1px solid %1;").arg(studyColor().name()) : QString()));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(2);
  auto* icon = new QLabel(QString(QChar(glyph)), box);
  icon->setFont(materialIconFont(20));
  icon->setStyleSheet(
      QStringLiteral("color: %1;").arg(highlighted ? studyColor().name() : c.onSurfaceVariant.name()));
  col->addWidget(icon);
  auto* v = text(value, box, TextStyle::titleMedium, TextColor::normal, QFont::Bold);
  v->setObjectName(QStringLiteral("tileValue"));
  col->addWidget(v);
  col->addWidget(text(label, box, TextStyle::labelMedium, TextColor::subdued));
  return box;
}

QWidget* section(QWidget* parent, QVBoxLayout** col, const QString& name) {
  auto* box = new QWidget(parent);
  box->setObjectName(name);
  *col = new QVBoxLayout(box);
  (*col)->setContentsMargins(0, 0, 0, 0);
  (*col)->setSpacing(8);
  return box;
}

}  // namespace

StudyCategoryDetail::StudyCategoryDetail(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, &containerOr(container)), _router(router) {
  setObjectName(QStringLiteral("StudyCategoryDetail"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("appBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(20, 12, 16, 8);
  auto* title = new QLabel(QStringLiteral("Study"), bar);
  title->setObjectName(QStringLiteral("screenTitle"));
  title->setFont(AppTheme::current().appBarTitleFont());
  row->addWidget(title, 1);
  _actions = new QHBoxLayout;
  _actions->setSpacing(8);
  row->addLayout(_actions);
  col->addWidget(bar);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("studyList"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  col->addWidget(_scroll, 1);
  _accumulated = new LineChart(this);
  _accumulated->setObjectName(QStringLiteral("accumulatedChart"));
  _accumulated->setFixedHeight(180);
  _accumulated->hide();
}

QDate StudyCategoryDetail::anchorDay() {
  // The selection counts calendar days back from the logical day of now.
  const int cutoff = ref().read(categorySettingsRepositoryProvider)->get().dayCutoffHour;
  const QDate today = LarchwellDateUtils::logicalDay(appClock().now(), cutoff).date();
  return today.addDays(-(6 - _selectedDay.value_or(6)));
}

void StudyCategoryDetail::selectHistoryDay(int index) {
  _selectedDay = index >= 6 ? std::nullopt : std::optional<int>(std::max(0, index));
  ++_counter;
  requestRebuild();
}

void StudyCategoryDetail::chooseSegment(StudyGranularity granularity) {
  _stack = {StudyView{granularity, std::nullopt}};
  requestRebuild();
}

void StudyCategoryDetail::drill(const QDate& binStart) {
  _stack.push_back(drillView(_stack.back().granularity, binStart));
  requestRebuild();
}

void StudyCategoryDetail::popView() {
  if (_stack.size() > 1) _stack.pop_back();
  requestRebuild();
}

void StudyCategoryDetail::setRhythmByWeekday(bool byWeekday) {
  _rhythmByWeekday = byWeekday;
  requestRebuild();
}

void StudyCategoryDetail::requestRebuild() {
  // Queued: the control that asked may be part of what the build replaces.
  QPointer<StudyCategoryDetail> self = this;
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) self->rebuildNow();
      },
      Qt::QueuedConnection);
}

void StudyCategoryDetail::build(WidgetRef& ref) {
  const CategorySettings settings = ref.watch(homeProvider);
  const int target = settings.targetFor(TrackingCategory::study);
  // A new day selection shows that day's hours over the base view.
  if (_counter != _appliedCounter) {
    _appliedCounter = _counter;
    _stack = {_stack.front(), StudyView{StudyGranularity::hour, anchorDay()}};
  }
  buildAppBar(ref, settings.studyEnabled, target);

  const int scrolled = _scroll->verticalScrollBar()->value();
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("studyColumn"));
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(20, 8, 20, 32);
  col->setSpacing(18);
  // The accumulated chart stays from build to build so that its changes animate.
  _accumulated->hide();
  _accumulated->setParent(this);
  _daily = nullptr;
  if (!settings.studyEnabled) {
    ProviderContainer* c = &ref.container();
    auto* card = new EnableCard(
        TrackingCategory::study, enableCardDescription(TrackingCategory::study),
        [c] { startDetached(c->notifier(homeProvider).setStudyEnabled(true)); }, column);
    card->setObjectName(QStringLiteral("studyEnableCard"));
    col->addWidget(card);
  } else {
    buildEnabled(ref, col, target);
  }
  col->addStretch(1);
  QWidget* centred = centerColumn(column);
  _scroll->setWidget(centred);  // deletes the previous content
  _content = centred;
  // Back where the reader was, once the new column is laid out.
  QPointer<QScrollArea> scroll = _scroll;
  QMetaObject::invokeMethod(
      _scroll,
      [scroll, scrolled] {
        if (scroll) scroll->verticalScrollBar()->setValue(scrolled);
      },
      Qt::QueuedConnection);
}

void StudyCategoryDetail::buildAppBar(WidgetRef& ref, bool enabled, int target) {
  while (QLayoutItem* item = _actions->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  ProviderContainer* c = &ref.container();
  if (!enabled) {
    auto* enable = new QPushButton(QStringLiteral("Enable"), this);
    enable->setObjectName(QStringLiteral("enableStudy"));
    setButtonKind(enable, "text");
    connect(enable, &QPushButton::clicked, this,
            [c] { startDetached(c->notifier(homeProvider).setStudyEnabled(true)); });
    _actions->addWidget(enable);
    return;
  }
  const AsyncValue<CategoryProgress> progress = ref.watch(studyProgressProvider);
  if (progress.hasValue() && progress.value()->level)
    _actions->addWidget(new LevelChip(*progress.value()->level, TrackingCategory::study, this));
  const FocusMode mode = ref.read(homeProvider).focusMode();
  auto* picker = new AppBarTargetPicker(
      target,
      [c, mode](int minutes) {
        startDetached(c->notifier(homeProvider).setModeTarget(mode, TrackingCategory::study, minutes));
      },
      23, this);
  picker->setObjectName(QStringLiteral("studyTarget"));
  _actions->addWidget(picker);
}

void StudyCategoryDetail::buildEnabled(WidgetRef& ref, QVBoxLayout* col, int target) {
  QWidget* parent = col->parentWidget();
  const int cutoff = ref.read(categorySettingsRepositoryProvider)->get().dayCutoffHour;
  // 1. Progress header.
  const AsyncValue<CategoryProgress> progress = ref.watch(studyProgressProvider);
  if (progress.hasError() && !progress.hasValue()) {
    ProviderContainer* c = &ref.container();
    col->addWidget(new InlineErrorWidget(
        QStringLiteral("Could not load"), [c] { c->invalidate(studyProgressProvider); }, parent));
  } else if (!progress.hasValue()) {
    col->addWidget(loadingBand(80, parent));
  } else {
    QPointer<StudyCategoryDetail> self = this;
    auto* header = new CategoryProgressHeader(
        *progress.value(), _selectedDay,
        [self](int index) {
          if (self) self->selectHistoryDay(index);
        },
        parent);
    col->addWidget(header);
  }
  col->addWidget(divider(parent));
  if (QWidget* s = focusSection(ref)) col->addWidget(s);
  col->addWidget(dailySection(ref, target));
  col->addWidget(rhythmSection(ref, cutoff));
  if (QWidget* s = appsSection(ref)) col->addWidget(s);
  if (QWidget* s = placesSection(ref)) col->addWidget(s);
  col->addWidget(accumulatedSection(ref, target, cutoff));
  ProviderContainer* c = &ref.container();
  TimeWindowListEditor::Options editor;
  editor.title = QStringLiteral("Work sessions");
  editor.windows = TimeWindow::decodeList(ref.read(homeProvider).workWindows);
  editor.onChanged = [c](const QList<TimeWindow>& windows) {
    startDetached(c->notifier(homeProvider).setWorkWindows(windows));
  };
  editor.emptyText = QStringLiteral(
      "No work sessions yet. Add the hours you usually study and planned sessions will fill them; otherwise "
      "they "
      "stack from 08:00.");
  editor.accent = studyColor();
  auto* windows = new TimeWindowListEditor(editor, parent);
  col->addWidget(windows);
  col->addWidget(divider(parent));
  auto* stop = new StopTrackingButton(
      TrackingCategory::study, [c] { startDetached(c->notifier(homeProvider).setStudyEnabled(false)); },
      parent);
  stop->setObjectName(QStringLiteral("stopStudy"));
  col->addWidget(stop);
}

QWidget* StudyCategoryDetail::focusSection(WidgetRef& ref) {
  const StudyStats stats = ref.watch(studyStatsProvider);
  if (stats.sessionCount == 0) return nullptr;
  QVBoxLayout* col;
  QWidget* box = section(nullptr, &col, QStringLiteral("focusSection"));
  col->addWidget(new SectionHeader(QStringLiteral("Your focus"), box));
  QList<QWidget*> tiles{
      tile(kWeekGlyph, SecondsFormat::secondsToHourMin(stats.weekSeconds), QStringLiteral("This week"), false,
           box),
      tile(kStreakGlyph, QString::number(stats.streak), QStringLiteral("Day streak"), stats.streak > 0, box),
      tile(kAverageGlyph, SecondsFormat::secondsToHourMin(stats.avgPerActiveDay),
           QStringLiteral("Daily average"), false, box),
      tile(kSessionGlyph, SecondsFormat::secondsToHourMin(stats.avgPerSession), QStringLiteral("Avg session"),
           false, box),
  };
  col->addWidget(new FocusTiles(tiles, box));
  const QString best = bestDayLine(stats);
  if (!best.isEmpty()) {
    auto* line = text(best, box, TextStyle::bodySmall, TextColor::subdued);
    line->setObjectName(QStringLiteral("bestDay"));
    col->addWidget(line);
  }
  return box;
}

QWidget* StudyCategoryDetail::dailySection(WidgetRef& ref, int target) {
  QVBoxLayout* col;
  QWidget* box = section(nullptr, &col, QStringLiteral("dailySection"));
  auto* head = new QHBoxLayout;
  head->addWidget(new SectionHeader(QStringLiteral("Daily focus"), box), 1);
  const StudyGranularity base = _stack.front().granularity;
  QPointer<StudyCategoryDetail> self = this;
  head->addWidget(segmented(
      {QStringLiteral("Hour"), QStringLiteral("Day"), QStringLiteral("Week")}, int(base),
      [self](int i) {
        if (self) self->chooseSegment(StudyGranularity(i));
      },
      box, QStringLiteral("dailySegments")));
  col->addLayout(head);

  const StudyView view = _stack.back();
  const StudyBreakdown breakdown = ref.watch(studyBreakdownForProvider(view));
  auto* titleRow = new QHBoxLayout;
  if (_stack.size() > 1) {
    auto* back = new QToolButton(box);
    back->setObjectName(QStringLiteral("dailyBack"));
    back->setText(QString(QChar(kBackGlyph)));
    back->setFont(materialIconFont(20));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, [self] {
      if (self) self->popView();
    });
    titleRow->addWidget(back);
  }
  auto* title = text(breakdown.title, box, TextStyle::titleSmall, TextColor::normal, QFont::DemiBold);
  title->setObjectName(QStringLiteral("dailyTitle"));
  titleRow->addWidget(title, 1);
  col->addLayout(titleRow);

  if (!breakdown.hasData()) {
    EmptyState::Options o;
    o.compact = true;
    o.message = QStringLiteral("No study sessions in this period yet.");
    col->addWidget(new EmptyState(o, box));
    return box;
  }
  QHash<QString, Topic> topics;
  for (const Topic& t : ref.read(topicRepositoryProvider)->getAll()) topics.insert(t.id, t);
  auto drillTo = [self](QDate start) {
    if (self) self->drill(start);
  };
  const DailyFocusChart chart = dailyFocusChart(breakdown, view.granularity, topics, target, drillTo);
  BarColumnChart::Options options;
  options.height = 170;
  options.barColor = studyColor();
  options.target = chart.target;
  _daily = new BarColumnChart(chart.columns, options, box);
  _daily->setObjectName(QStringLiteral("dailyChart"));
  _daily->setFixedHeight(170);
  col->addWidget(_daily);
  if (view.granularity != StudyGranularity::hour)
    col->addWidget(
        text(QStringLiteral("tap a bar to break it down"), box, TextStyle::bodySmall, TextColor::subdued));
  if (!chart.legend.isEmpty()) col->addWidget(new ChartLegend(chart.legend, false, box));
  return box;
}

QWidget* StudyCategoryDetail::rhythmSection(WidgetRef& ref, int cutoff) {
  QVBoxLayout* col;
  QWidget* box = section(nullptr, &col, QStringLiteral("rhythmSection"));
  auto* head = new QHBoxLayout;
  head->addWidget(new SectionHeader(QStringLiteral("When do you study?"), box), 1);
  QPointer<StudyCategoryDetail> self = this;
  head->addWidget(segmented(
      {QStringLiteral("Hour"), QStringLiteral("Weekday")}, _rhythmByWeekday ? 1 : 0,
      [self](int i) {
        if (self) self->setRhythmByWeekday(i == 1);
      },
      box, QStringLiteral("rhythmSegments")));
  col->addLayout(head);
  const QList<int> values = ref.watch(studyRhythmProvider(_rhythmByWeekday));
  if (std::all_of(values.begin(), values.end(), [](int v) { return v == 0; })) {
    EmptyState::Options o;
    o.compact = true;
    o.message = QStringLiteral("No study sessions in the last 30 days yet.");
    col->addWidget(new EmptyState(o, box));
  } else {
    BarColumnChart::Options options;
    options.height = 120;
    options.barColor = studyColor();
    auto* chart = new BarColumnChart(rhythmColumns(values, _rhythmByWeekday, cutoff), options, box);
    chart->setObjectName(QStringLiteral("rhythmChart"));
    chart->setFixedHeight(120);
    col->addWidget(chart);
  }
  col->addWidget(text(QStringLiteral("Last 30 days"), box, TextStyle::bodySmall, TextColor::subdued));
  return box;
}

QWidget* StudyCategoryDetail::appsSection(WidgetRef& ref) {
  const AsyncValue<QList<StudyAppUsage>> apps = ref.watch(studyAppsProvider);
  if (apps.hasData() && apps.value()->isEmpty()) return nullptr;
  QVBoxLayout* col;
  QWidget* box = section(nullptr, &col, QStringLiteral("appsSection"));
  col->addWidget(new SectionHeader(QStringLiteral("Study apps"), box));
  if (apps.hasError() && !apps.hasValue()) {
    ProviderContainer* c = &ref.container();
    col->addWidget(new InlineErrorWidget(
        QStringLiteral("Could not load study app usage."), [c] { c->invalidate(studyAppsProvider); }, box));
  } else if (!apps.hasValue()) {
    col->addWidget(loadingBand(60, box));
  } else {
    const QList<StudyAppUsage>& list = *apps.value();
    const auto detected = ref.read(appCategoryRepositoryProvider);
    const double first = list.isEmpty() ? 0 : list.front().seconds;
    for (qsizetype i = 0; i < std::min<qsizetype>(8, list.size()); ++i) {
      const StudyAppUsage& app = list[i];
      const std::optional<DetectedApp> known =
          detected ? detected->getDetectedApp(app.bundleId) : std::nullopt;
      QWidget* icon = nullptr;
      if (known) icon = new AppIconWidget(*known, 18);
      col->addWidget(barRow(icon, known ? known->appName : app.bundleId, barFill(app.seconds, first, 1e-9),
                            SecondsFormat::toHourMin(std::llround(app.seconds / 60)), box));
    }
  }
  col->addWidget(text(QStringLiteral("Last 7 days, while a study session was running"), box,
                      TextStyle::bodySmall, TextColor::subdued));
  return box;
}

QWidget* StudyCategoryDetail::placesSection(WidgetRef& ref) {
  const std::vector<Session> sessions = ref.watch(studySessionsProvider);
  const auto places = ref.read(savedLocationRepositoryProvider);
  const QList<StudyPlaceSum> sums =
      studyPlaceSums(sessions, [places](const QString& id) -> std::optional<SavedLocation> {
        return places ? places->getById(id) : std::nullopt;
      });
  if (sums.isEmpty()) return nullptr;
  QVBoxLayout* col;
  QWidget* box = section(nullptr, &col, QStringLiteral("placesSection"));
  col->addWidget(new SectionHeader(QStringLiteral("Where do you study?"), box));
  for (const StudyPlaceSum& s : sums)
    col->addWidget(barRow(nullptr, s.name, barFill(s.seconds, sums.front().seconds, 1),
                          SecondsFormat::secondsToHourMin(qint64(s.seconds)), box));
  return box;
}

QWidget* StudyCategoryDetail::accumulatedSection(WidgetRef& ref, int target, int cutoff) {
  QVBoxLayout* col;
  QWidget* box = section(nullptr, &col, QStringLiteral("accumulatedSection"));
  col->addWidget(new SectionHeader(QStringLiteral("Today vs past days"), box));
  _week = accumulatedStudy(ref.watch(studySpansProvider), cutoff, appClock().now());
  const double targetSeconds = target * 60.0;
  const int selected = _selectedDay.value_or(6);
  LineChartData data;
  data.maxX = kAccumulatedMaxX;
  data.maxY = accumulatedYTop(_week, targetSeconds);
  data.yDivisions = 3;
  data.xLabelStep = 180;
  data.leftLabel = [](double v) { return accumulatedYLabel(v); };
  data.bottomLabel = [cutoff](double x) { return accumulatedXLabel(x, cutoff); };
  if (targetSeconds >= 1) {
    data.target = targetSeconds;
    data.targetLabel = SecondsFormat::secondsToHourMin(qint64(targetSeconds)) + QStringLiteral(" target");
    QColor red = QColor::fromRgba(0xFFF44336);
    red.setAlphaF(0.5f);
    data.targetColor = red;
  }
  // The selected day last, so that it is drawn over the others.
  QList<int> order;
  for (int i = 0; i < 7; ++i)
    if (i != selected) order << i;
  order << selected;
  QList<QDate> dates;
  for (int i : order) {
    if (_week[i].points.isEmpty()) continue;
    LineChartSeries line;
    line.points = _week[i].points;
    QColor color = studyColor();
    color.setAlphaF(float(accumulatedLineOpacity(i, i == selected)));
    line.color = color;
    line.width = i == selected ? 2.5 : 1.2;
    line.fill = i == selected;
    data.lines << line;
    dates << _week[i].date;
  }
  const QDate today = _week[6].date;
  data.tooltip = [dates, today, targetSeconds](int index, QPointF point) {
    return accumulatedTooltip(dates[index], dates[index] == today, point.y(), targetSeconds);
  };
  _accumulated->setParent(box);
  _accumulated->setData(std::move(data));
  col->addWidget(_accumulated);
  _accumulated->show();
  return box;
}

}  // namespace pm
