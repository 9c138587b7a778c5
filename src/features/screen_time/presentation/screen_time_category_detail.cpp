#include "features/screen_time/presentation/screen_time_category_detail.h"

#include "core/async/clock.h"
#include "core/extensions/seconds_format.h"
#include "core/widgets/donut_chart.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/level_chip.h"
#include "core/widgets/segmented_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/home/presentation/time_window_list_editor.h"
#include "features/screen_time/application/categorized_usage_providers.h"
#include "features/screen_time/application/screen_time_progress.h"
#include "features/screen_time/application/usage_breakdown_providers.h"
#include "features/screen_time/data/app_category_repository.h"
#include "features/screen_time/data/mac_usage_repository.h"
#include "features/screen_time/presentation/app_category_parts.h"
#include "features/screen_time/presentation/screen_time_selection_sheet.h"
#include "features/screen_time/presentation/usage_charts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pm {

namespace {

constexpr char16_t kWarningGlyph = 0xE002;   // "warning"
constexpr char16_t kBackGlyph = 0xE5C4;      // "arrow_back"
constexpr char16_t kExpandGlyph = 0xE5CF;    // "expand_more"
constexpr char16_t kCollapseGlyph = 0xE5CE;  // "expand_less"
constexpr char16_t kTimerGlyph = 0xE425;     // "timer"
constexpr char16_t kFocusGlyph = 0xE3B4;     // "filter_center_focus"
constexpr char16_t kCategoryGlyph = 0xE574;  // "category"
constexpr QRgb kWarningColor = 0xFFFF9800;
constexpr QRgb kTargetLineColor = 0xFFF44336;
constexpr int kMaxScreenTimeHours = 23;

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  auto* l = plainText(text, parent);
  l->setObjectName(QStringLiteral("sectionTitle"));
  styleLabel(l, TextStyle::titleMedium, QFont::DemiBold);
  return l;
}

// An application's share of all usage as a thin filled bar.
class ShareBar : public QWidget {
 public:
  ShareBar(double fill, QColor color, QWidget* parent)
      : QWidget(parent), _fill(fill), _color(std::move(color)) {
    setObjectName(QStringLiteral("shareBar"));
    setFixedHeight(8);
    setMinimumWidth(60);
  }
  double fill() const { return _fill; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = QRectF(rect()).adjusted(0, 1, 0, -1);
    p.setBrush(withAlpha(_color, 0.15));
    p.drawRoundedRect(r, 3, 3);
    p.setBrush(_color);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * std::clamp(_fill, 0.0, 1.0), r.height()), 3, 3);
  }

 private:
  double _fill;
  QColor _color;
};

// A category's header: dot, name, duration and the unfold mark, painted in one widget (a page holds
// many and rebuilds them whole). A click flips the category.
class CategoryHeaderRow : public QAbstractButton {
 public:
  CategoryHeaderRow(QColor color, QString name, QString duration, bool open, QWidget* parent)
      : QAbstractButton(parent), _color(std::move(color)), _duration(std::move(duration)), _open(open) {
    setObjectName(QStringLiteral("categoryHeader"));
    setText(std::move(name));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {200, 40}; }
  QSize minimumSizeHint() const override { return {120, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ThemeColors& colors = themeColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    p.setPen(withAlpha(colors.outlineVariant, underMouse() ? 1.0 : 0.6));
    p.setBrush(withAlpha(colors.onSurface, underMouse() ? 0.06 : 0.03));
    p.drawRoundedRect(r, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(QRectF(10, height() / 2.0 - 5, 10, 10));
    const QPixmap mark = glyphPixmap(_open ? kCollapseGlyph : kExpandGlyph, colors.onSurfaceVariant, 20);
    p.drawPixmap(width() - 30, (height() - 20) / 2, mark);
    QFont f = font();
    f.setPixelSize(16);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int durationWidth = fm.horizontalAdvance(_duration);
    p.setPen(colors.onSurfaceVariant);
    p.drawText(QRect(width() - 38 - durationWidth, 0, durationWidth, height()), Qt::AlignVCenter, _duration);
    p.setPen(colors.onSurface);
    const QRect nameBox(28, 0, std::max(0, width() - 28 - 46 - durationWidth), height());
    p.drawText(nameBox, Qt::AlignVCenter, fm.elidedText(text(), Qt::ElideRight, nameBox.width()));
  }

 private:
  QColor _color;
  QString _duration;
  bool _open;
};

// The tracker's warning card, its tint painted: a style sheet of its own would make the card and its
// labels work out a style of their own on every build.
class WarningCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Filled within the rounded outline, as the style sheet filled it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(outline);
    QColor tint = QColor::fromRgba(kWarningColor);
    tint.setAlpha(25);  // 10 %, as the style sheet's rgba() made it (cut to a whole step of 255)
    p.fillRect(rect(), tint);
  }
};

// A plain-text label that wraps and remembers its height at each width until its font, style or
// margins change: layouts ask again and again while a page is built, and each answer lays the text out.
class WrappedText : public QLabel {
 public:
  WrappedText(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
  }
  int heightForWidth(int width) const override {
    const auto it = _heights.constFind(width);
    if (it != _heights.constEnd()) return *it;
    return _heights[width] = QLabel::heightForWidth(width);
  }

 protected:
  void changeEvent(QEvent* event) override {
    switch (event->type()) {
      case QEvent::FontChange:
      case QEvent::StyleChange:
      case QEvent::ContentsRectChange:
      case QEvent::LayoutDirectionChange: _heights.clear(); break;
      default: break;
    }
    QLabel::changeEvent(event);
  }

 private:
  mutable QHash<int, int> _heights;
};

QToolButton* glyphButton(char16_t glyph, const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setIcon(glyphPixmap(glyph, themeColors().onSurfaceVariant, 20));
  b->setIconSize(QSize(20, 20));
  return b;
}

}  // namespace

// ---- UsageSection

UsageSection::UsageSection(ScreenTimeCategoryDetail* screen, ProviderContainer* container)
    : ConsumerWidget(nullptr, container), _screen(screen) {
  setObjectName(QStringLiteral("usageSection"));
  _col = new QVBoxLayout(this);
  _col->setContentsMargins(0, 0, 0, 0);
  _col->setSpacing(12);
}

void UsageSection::drillInto(const UsageView& view) {
  _screen->views().drillInto(view);
  rebuildNow();
}

void UsageSection::back() {
  _screen->views().back();
  rebuildNow();
}

void UsageSection::selectBase(const UsageView& view) {
  _screen->views().selectBase(view);
  rebuildNow();
}

void UsageSection::build(WidgetRef& ref) {
  while (QLayoutItem* item = _col->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  ProviderContainer* container = &ref.container();
  QPointer<UsageSection> self = this;
  const UsageViewStack& stack = _screen->views();
  const UsageView view = stack.current();

  // The tracker's warning: only a plain "not running".
  const auto running = ref.watch(macTrackerRunningProvider);
  if (running.hasData() && !*running.value()) {
    auto* card = new WarningCard(this);
    card->setObjectName(QStringLiteral("trackerWarning"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(glyphLabel(kWarningGlyph, QColor::fromRgba(kWarningColor), 20, card));
    auto* text =
        new WrappedText(QStringLiteral("Usage tracker is not running. Restart the app to set it up."), card);
    row->addWidget(text, 1);
    _col->addWidget(card);
  }

  // The period switch shows the base period, also while drilled in.
  auto* period = new QWidget(this);
  auto* pr = new QHBoxLayout(period);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->setSpacing(0);
  auto* periodLabel = plainText(QStringLiteral("Period"), period);
  styleLabel(periodLabel, TextStyle::labelLarge, -1, kDefaultSpacing, TextColor::subdued);
  pr->addWidget(periodLabel);
  pr->addStretch(1);
  auto* group = new QButtonGroup(period);
  group->setExclusive(true);
  const std::pair<UsageGranularity, const char*> segments[] = {
      {UsageGranularity::hour, "Hour"}, {UsageGranularity::day, "Day"}, {UsageGranularity::week, "Week"}};
  for (const auto& [g, label] : segments) {
    auto* b = new QPushButton(QString::fromLatin1(label), period);
    b->setObjectName(QStringLiteral("period") + QString::fromLatin1(label));
    b->setCheckable(true);
    b->setChecked(stack.base().granularity == g);
    setButtonKind(b, b->isChecked() ? "tonal" : "outlined");
    group->addButton(b);
    const UsageGranularity chosen = g;
    connect(b, &QPushButton::clicked, this, [self, chosen] {
      if (self) self->selectBase(UsageView{chosen, std::nullopt});
    });
    pr->addWidget(b);
  }
  _col->addWidget(period);

  const auto groups = ref.watch(categorizedUsageForViewProvider(view));
  if (groups.hasError()) {
    _col->addWidget(new InlineErrorWidget(QStringLiteral("Could not load usage data."), [container, view] {
      container->invalidate(categorizedUsageForViewProvider(view));
    }));
    return;
  }
  if (!groups.hasData()) {
    _col->addWidget(loadingBox(48, this));
    return;
  }
  const QList<CategorizedUsage>& list = *groups.value();
  if (list.isEmpty()) {
    _col->addWidget(compactEmpty(QStringLiteral("No usage data for this period yet."), this));
    return;
  }

  auto repository = container->read(appCategoryRepositoryProvider);
  const DetectedAppLookup lookup = [repository](const QString& bundleId) -> std::optional<DetectedApp> {
    return repository ? repository->getDetectedApp(bundleId) : std::nullopt;
  };
  QList<ChartSegment> parts;
  double total = 0;
  for (const CategorizedUsage& g : list) {
    parts.append(usageGroupSegment(g, lookup));
    total += g.seconds;
  }
  DonutChartOptions donutOptions;
  donutOptions.size = 200;
  auto* donut = new DonutChart(parts, donutOptions, this);
  donut->setObjectName(QStringLiteral("usageDonut"));
  _col->addWidget(donut, 0, Qt::AlignHCenter);
  auto* legend = new ChartLegend(parts, true, this);
  legend->setObjectName(QStringLiteral("usageLegend"));
  _col->addWidget(legend);
  auto* bar = new UsageShareBar(parts, 16, this);
  bar->setObjectName(QStringLiteral("usageBar"));
  _col->addWidget(bar);

  addOverTime(ref, view, stack.canGoBack());

  _col->addWidget(sectionTitle(QStringLiteral("Categories"), this));
  for (const CategorizedUsage& g : list) addCategory(g, total, lookup);

  // The three buttons.
  auto* buttons = new FlowRow(this);
  buttons->setObjectName(QStringLiteral("usageButtons"));
  const auto addButton = [&](char16_t glyph, const QString& text, const QString& name,
                             std::function<void()> action) {
    auto* b = new QPushButton(text, buttons);
    b->setObjectName(name);
    setButtonKind(b, "text");
    b->setIcon(glyphPixmap(glyph, themeColors().primary, 18));
    connect(b, &QPushButton::clicked, this, std::move(action));
  };
  const QList<CategorizedUsage> shownGroups = list;
  addButton(kTimerGlyph, QStringLiteral("Counts as screen time"), QStringLiteral("countsScreenTime"),
            [self, shownGroups, container] {
              if (self)
                startDetached(
                    showScreenTimeSelectionSheet(self, shownGroups, SelectionMode::screenTime, container));
            });
  addButton(
      kFocusGlyph, QStringLiteral("Counts as focus"), QStringLiteral("countsFocus"),
      [self, shownGroups, container] {
        if (self)
          startDetached(showScreenTimeSelectionSheet(self, shownGroups, SelectionMode::focus, container));
      });
  addButton(kCategoryGlyph, QStringLiteral("Manage categories"), QStringLiteral("manageCategoriesButton"),
            [self] {
              if (self) self->_screen->openCategories();
            });
  _col->addWidget(buttons);
}

void UsageSection::addOverTime(WidgetRef& ref, const UsageView& view, bool canGoBack) {
  ProviderContainer* container = &ref.container();
  QPointer<UsageSection> self = this;
  const auto breakdown = ref.watch(usageBreakdownProvider(view));
  const CategorySettings settings = ref.watch(homeProvider);
  _col->addWidget(sectionTitle(QStringLiteral("Over time"), this));
  if (breakdown.hasError()) {
    _col->addWidget(new InlineErrorWidget(QStringLiteral("Could not load usage history."), [container, view] {
      container->invalidate(usageBreakdownProvider(view));
    }));
    return;
  }
  if (!breakdown.hasData()) {
    _col->addWidget(loadingBox(48, this));
    return;
  }
  const UsageBreakdown& b = *breakdown.value();

  auto* titleRow = new QWidget(this);
  auto* tr = new QHBoxLayout(titleRow);
  tr->setContentsMargins(0, 0, 0, 0);
  tr->setSpacing(4);
  if (canGoBack) {
    auto* backButton = glyphButton(kBackGlyph, QStringLiteral("usageBack"), titleRow);
    backButton->setToolTip(QStringLiteral("Back"));
    connect(backButton, &QToolButton::clicked, this, [self] {
      if (self) self->back();
    });
    tr->addWidget(backButton);
  }
  auto* title = plainText(b.title, titleRow);
  title->setObjectName(QStringLiteral("overTimeTitle"));
  styleLabel(title, TextStyle::titleSmall, QFont::DemiBold);
  tr->addWidget(title, 1);
  _col->addWidget(titleRow);

  if (!b.hasData) {
    _col->addWidget(compactEmpty(QStringLiteral("No usage data for this period yet."), this));
    return;
  }

  QList<double> totals;
  for (const UsageBin& bin : b.bins) totals << bin.total();
  const UsageStats stats = usageStats(view.granularity, totals);
  QList<UsageStatsRow::Cell> cells{{QStringLiteral("Total"), usageMinutesText(stats.total), std::nullopt},
                                   {stats.averageLabel, usageMinutesText(stats.average), std::nullopt}};
  if (stats.peak)
    cells.append(
        {QStringLiteral("Peak"), usageMinutesText(totals[*stats.peak]), b.bins[*stats.peak].rangeLabel});
  _col->addWidget(new UsageStatsRow(cells, this));

  UsageBars bars = usageBars(b);
  for (int i = 0; i < bars.columns.size(); ++i)
    if (const auto target = usageDrillTarget(view.granularity, b.bins[i]))
      bars.columns[i].onTap = [self, t = *target] {
        if (self) self->drillInto(t);
      };
  const double targetSeconds = double(settings.targetFor(TrackingCategory::screenTime)) * 60;
  const auto line = usageReferenceLine(view.granularity, totals, targetSeconds);
  BarColumnChartOptions options;
  options.height = 160;
  if (line) {
    options.target = line->value;
    options.targetColor =
        line->isTarget ? QColor::fromRgba(kTargetLineColor) : themeColors().onSurfaceVariant;
  }
  auto* chart = new UsageColumnChart(bars.columns, options, this);
  chart->setObjectName(QStringLiteral("usageChart"));
  _col->addWidget(chart);
  auto* caption = new WrappedText(usageChartCaption(line, view.granularity), this);
  caption->setObjectName(QStringLiteral("usageCaption"));
  styleLabel(caption, TextStyle::bodySmall, -1, kDefaultSpacing, TextColor::subdued);
  _col->addWidget(caption);
  if (!bars.legend.isEmpty()) {
    auto* legend = new ChartLegend(bars.legend, false, this);
    legend->setObjectName(QStringLiteral("overTimeLegend"));
    _col->addWidget(legend);
  }
}

void UsageSection::addCategory(const CategorizedUsage& group, double total, const DetectedAppLookup& lookup) {
  const QString key = catKey(group.category ? std::optional<QString>(group.category->id) : std::nullopt);
  const bool open = _screen->unfolded().contains(key);
  const QColor color = usageGroupColor(group);
  QPointer<UsageSection> self = this;

  auto* header = new CategoryHeaderRow(
      color, usageGroupName(group), SecondsFormat::toHourMin(std::llround(group.seconds / 60)), open, this);
  header->setAccessibleName(key);
  connect(header, &QAbstractButton::clicked, this, [self, key] {
    if (!self) return;
    if (!self->_screen->unfolded().remove(key)) self->_screen->unfolded().insert(key);
    self->rebuildNow();
  });
  _col->addWidget(header);
  if (!open) return;

  for (const AppUsageEntry& e : group.entries) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("appRow"));
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(22, 0, 4, 0);
    r->setSpacing(8);
    if (const auto app = lookup(e.bundleId)) r->addWidget(new AppIconWidget(*app, 18, std::nullopt, row));
    auto* appName = new ElidedLabel(e.appName, row);
    appName->setObjectName(QStringLiteral("appName"));
    styleLabel(appName, TextStyle::bodyMedium);
    r->addWidget(appName, 2);
    const double share = usageShare(e.seconds, total);
    const QString durationText = usageEntryDuration(e.seconds);
    auto* shareBar = new ShareBar(share, color, nullptr);
    const QString appText = e.appName;
    auto* overlay = new InfoOverlay(
        shareBar,
        [color, appText, durationText, share] {
          InfoBubbleContent::Options o;
          o.color = color;
          o.title = appText;
          o.detail = durationText;
          o.percent = int(std::llround(share * 100));
          return new InfoBubbleContent(o);
        },
        {}, row);
    overlay->setObjectName(QStringLiteral("shareOverlay"));
    r->addWidget(overlay, 3);
    auto* d = plainText(durationText, row);
    d->setObjectName(QStringLiteral("appDuration"));
    d->setMinimumWidth(48);
    d->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    styleLabel(d, TextStyle::bodySmall, -1, kDefaultSpacing, TextColor::subdued);
    r->addWidget(d);
    _col->addWidget(row);
  }
}

// ---- ScreenTimeCategoryDetail

ScreenTimeCategoryDetail::ScreenTimeCategoryDetail(std::function<void()> openCategories,
                                                   ProviderContainer* container)
    : CategoryScreenFrame(QStringLiteral("Screen Time"), QStringLiteral("screenTimeCategoryDetail"),
                          container),
      _openCategories(std::move(openCategories)) {}

UsageSection* ScreenTimeCategoryDetail::usageSection() const {
  for (UsageSection* s : findChildren<UsageSection*>())
    if (!s->isHidden()) return s;
  return nullptr;
}

void ScreenTimeCategoryDetail::pickDay(int index) {
  _selected = index >= 6 ? std::nullopt : std::optional<int>(index);
  _views.showHoursOf(usagePickedDay(appClock().now(), _selected));
  if (auto* header = findChild<CategoryProgressHeader*>(QStringLiteral("progressHeader")))
    header->setSelected(_selected);
  if (UsageSection* section = usageSection()) section->rebuildNow();
}

void ScreenTimeCategoryDetail::build(WidgetRef& ref) {
  clearPage();
  const CategorySettings settings = ref.watch(homeProvider);
  const auto progress = ref.watch(screenTimeProgressProvider);
  ProviderContainer* container = &ref.container();
  QPointer<ScreenTimeCategoryDetail> self = this;
  QWidget* body = this->body();
  QVBoxLayout* col = column();

  if (addEnableIfOff(TrackingCategory::screenTime, settings.screenTimeEnabled, settings.screenTimeEnabled)) return;

  addLevelAndTarget(TrackingCategory::screenTime, progress, settings.targetFor(TrackingCategory::screenTime), kMaxScreenTimeHours);

  if (progress.hasData()) {
    auto* header = new CategoryProgressHeader(*progress.value(), _selected, [self](int i) {
      if (self) self->pickDay(i);
    });
    header->setObjectName(QStringLiteral("progressHeader"));
    col->addWidget(header);
  } else if (progress.hasError()) {
    col->addWidget(new InlineErrorWidget(QStringLiteral("Could not load"),
                                         [container] { container->invalidate(screenTimeProgressProvider); }));
  } else {
    col->addWidget(loadingBox(80, body));
  }
  addDivider();

  addSection(QStringLiteral("App Usage"));
  col->addWidget(new UsageSection(this, container));

  TimeWindowListEditor::Options windows;
  windows.title = QStringLiteral("Screen-time windows");
  windows.windows = TimeWindow::decodeList(settings.screenTimeWindows);
  windows.onChanged = [container](const QList<TimeWindow>& list) {
    startDetached(container->notifier(homeProvider).setScreenTimeWindows(list));
  };
  windows.emptyText = QStringLiteral("When you allow yourself phone use during the day.");
  col->addWidget(new TimeWindowListEditor(windows, body));
  addDivider();
  col->addWidget(new StopTrackingButton(TrackingCategory::screenTime, [container] {
    startDetached(container->notifier(homeProvider).setScreenTimeEnabled());
  }));
  col->addStretch(1);
}

}  // namespace pm
