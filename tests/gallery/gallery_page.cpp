#include "gallery_page.h"

#include "core/widgets/bar_column_chart.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/color_picker_dialog.h"
#include "core/widgets/donut_chart.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/error_widgets.h"
#include "core/widgets/grow_in.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/level_chip.h"
#include "core/widgets/overflow_progress_bar.h"
#include "core/widgets/scroll_time_picker.h"
#include "core/widgets/section_header.h"
#include "core/widgets/segmented_bar.h"
#include "core/widgets/ui_helpers.h"
#include "features/planning/presentation/planning_week_preview.h"

#include <QApplication>
#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm::gallery {
namespace {

QFrame* card(QWidget* parent, const QString& title, QLayout** body) {
  auto* frame = new QFrame(parent);
  frame->setProperty("pmCard", true);
  auto* col = new QVBoxLayout(frame);
  col->setContentsMargins(16, 12, 16, 16);
  col->setSpacing(10);
  col->addWidget(new SectionHeader(title, frame));
  *body = col;
  return frame;
}

QByteArray sampleIcon(QColor color) {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(color);
  QPainter p(&img);
  p.setPen(QPen(Qt::white, 4));
  p.drawLine(8, 16, 24, 16);
  p.end();
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

QList<ChartSegment> nestedSegments() {
  ChartSegment code{"Code", 5400, QColor(0xFF2196F3), QStringLiteral("1h 30m"), sampleIcon(QColor(0xFF2196F3)), {}};
  code.children = {{"Editor", 3600, QColor(0xFF1976D2), QStringLiteral("1h"), {}, {}},
                   {"Terminal", 1800, QColor(0xFF64B5F6), QStringLiteral("30m"), {}, {}}};
  ChartSegment social{"Social", 2700, QColor(0xFFE91E63), QStringLiteral("45m"), {}, {}};
  social.children = {{"Chat", 1200, QColor(0xFFC2185B), QStringLiteral("20m"), {}, {}},
                     {"Feed", 1500, QColor(0xFFF48FB1), QStringLiteral("25m"), {}, {}}};
  ChartSegment other{"Other", 1800, QColor(0xFF9E9E9E), QStringLiteral("30m"), {}, {}};
  return {code, social, other};
}

QList<ChartSegment> flatSegments() {
  return {{"Maths", 120, QColor(0xFF4CAF50), QStringLiteral("2h"), {}, {}},
          {"Physics", 75, QColor(0xFF2196F3), QStringLiteral("1h 15m"), {}, {}},
          {"History", 45, QColor(0xFFFF9800), QStringLiteral("45m"), {}, {}},
          {"Empty", 0, QColor(0xFF9C27B0), QStringLiteral("0m"), {}, {}}};
}

QList<BarColumn> weekColumns() {
  const QStringList days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const double study[]{180, 240, 0, 300, 120, 60, 200};
  const double sport[]{30, 0, 0, 45, 20, 90, 10};
  QList<BarColumn> cols;
  for (int i = 0; i < 7; ++i) {
    BarColumn c;
    c.label = days[i];
    c.segments = {{"Study", study[i], QColor(0xFF4CAF50), {}, {}, {}}, {"Sport", sport[i], QColor(0xFFFF9800), {}, {}, {}}};
    c.highlighted = i == 6;
    c.bubbleTitle = days[i];
    c.bubbleDetail = QStringLiteral("%1 min").arg(study[i] + sport[i]);
    cols.append(c);
  }
  return cols;
}

QWidget* schemeStrip(QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* grid = new QGridLayout(w);
  grid->setSpacing(4);
  grid->setContentsMargins(0, 0, 0, 0);
  const ThemeColors& c = themeColors();
  const QList<std::pair<QString, QColor>> roles{
      {"primary", c.primary}, {"onPrimary", c.onPrimary}, {"primaryCont.", c.primaryContainer},
      {"secondaryCont.", c.secondaryContainer}, {"error", c.error}, {"inverseSurf.", c.inverseSurface},
      {"surface", c.surface}, {"contLowest", c.surfaceContainerLowest}, {"contLow", c.surfaceContainerLow},
      {"container", c.surfaceContainer}, {"contHigh", c.surfaceContainerHigh}, {"contHighest", c.surfaceContainerHighest},
      {"outlineVar.", c.outlineVariant}, {"outline", c.outline}, {"onSurface", c.onSurface}, {"onSurfaceVar.", c.onSurfaceVariant}};
  for (int i = 0; i < roles.size(); ++i) {
    auto* l = new QLabel(roles[i].first, w);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(84, 34);
    const QColor text = roles[i].second.lightnessF() > 0.55 ? QColor(0xFF1A1A18) : QColor(0xFFF2F2F0);
    l->setStyleSheet(QStringLiteral("background:%1; color:%2; border:1px solid %3; border-radius:6px; font-size:10px;")
                         .arg(roles[i].second.name(), text.name(), c.outlineVariant.name()));
    grid->addWidget(l, i / 8, i % 8);
  }
  return w;
}

QList<LevelChipView> sampleLevelChips() {
  return {levelChipView(CategoryLevel::atLevel(), TrackingCategory::study),
          levelChipView(CategoryLevel::fromXp(3600 + 600), TrackingCategory::screenTime),
          levelChipView(CategoryLevel::fromXp(12100 + 1000), TrackingCategory::sleep),
          levelChipView(CategoryLevel::fromXp(52900 + 3000), TrackingCategory::sport),
          levelChipView(CategoryLevel::fromXp(160000 + 4000), TrackingCategory::study)};
}

QHash<QString, Topic> sampleTopics() {
  QHash<QString, Topic> topics;
  topics.insert(QStringLiteral("t1"), Topic{QStringLiteral("t1"), QStringLiteral("Maths"), 0xFF4CAF50, true});
  topics.insert(QStringLiteral("t2"), Topic{QStringLiteral("t2"), QStringLiteral("Physics"), 0xFF2196F3, true});
  topics.insert(QStringLiteral("t3"), Topic{QStringLiteral("t3"), QStringLiteral("History"), 0xFFFF9800, true});
  return topics;
}

// A week from Monday 14 September 2026: both halves, one half, an exam day, free time and an empty day.
std::vector<WeekPreviewDay> sampleWeek() {
  const QHash<QString, Topic> topics = sampleTopics();
  std::vector<WeekPreviewDay> days;
  auto day = [&](int j, const char* morning, const char* afternoon, QList<RepartitionSlice> slices, bool exam = false) {
    WeekPreviewDay d;
    d.date = QDate(2026, 9, 14).addDays(j);
    d.isToday = j == 0;
    if (morning) d.morning = topics.value(QString::fromLatin1(morning));
    if (afternoon) d.afternoon = topics.value(QString::fromLatin1(afternoon));
    if (exam) d.exams << ExamBlock{QStringLiteral("e"), {}, QStringLiteral("t2"), 600, 720};
    d.slices = std::move(slices);
    days.push_back(std::move(d));
  };
  const QString free;
  day(0, "t1", "t2", {{"t1", 240, false}, {free, 60, false}, {"t2", 300, false}});
  day(1, nullptr, "t3", {{free, 240, false}, {"t3", 300, false}});
  day(2, "t2", nullptr, {{"t2", 120, false}, {"t2", 120, true}, {free, 300, false}}, true);
  day(3, nullptr, nullptr, {});
  day(4, "t3", "t1", {{"t3", 240, false}, {"t1", 300, false}});
  day(5, nullptr, nullptr, {{free, 540, false}});
  day(6, "t1", nullptr, {{"t1", 240, false}, {free, 300, false}});
  return days;
}

}  // namespace

QWidget* buildGalleryPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pmGalleryPage"));
  page->setAutoFillBackground(true);
  auto* cols = new QHBoxLayout(page);
  cols->setContentsMargins(20, 20, 20, 20);
  cols->setSpacing(16);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  left->setSpacing(16);
  right->setSpacing(16);
  cols->addLayout(left, 1);
  cols->addLayout(right, 1);
  QLayout* body = nullptr;

  // Theme.
  left->addWidget(card(page, QStringLiteral("Theme"), &body));
  body->addWidget(schemeStrip(page));
  {
    auto* row = new QHBoxLayout;
    auto* filled = new QPushButton(QStringLiteral("Filled"), page);
    setButtonKind(filled, "filled");
    auto* raised = new QPushButton(QStringLiteral("Raised"), page);
    auto* text = new QPushButton(QStringLiteral("Text"), page);
    setButtonKind(text, "text");
    auto* chip = new QPushButton(QStringLiteral("Chip"), page);
    chip->setProperty("pmChip", true);
    auto* chipOn = new QPushButton(QStringLiteral("Selected chip"), page);
    chipOn->setProperty("pmChip", true);
    chipOn->setCheckable(true);
    chipOn->setChecked(true);
    for (QPushButton* b : {filled, raised, text, chip, chipOn}) row->addWidget(b);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(body)->addLayout(row);
    auto* field = new QLineEdit(page);
    field->setPlaceholderText(QStringLiteral("Filled text field"));
    body->addWidget(field);
    auto* divider = new QFrame(page);
    divider->setProperty("pmDivider", true);
    body->addWidget(divider);
  }

  // Section headers.
  left->addWidget(card(page, QStringLiteral("Section headers"), &body));
  body->addWidget(new SectionHeader({QStringLiteral("Recent sessions"), SectionHeaderAction{QStringLiteral("See all"), [] {}}, false, {}}, page));
  body->addWidget(new SectionHeader(QStringLiteral("Without a trailing control"), page));
  body->addWidget(new SectionHeader({QStringLiteral("Notifications"), {}, true, {}}, page));

  // Empty states and errors.
  left->addWidget(card(page, QStringLiteral("Empty states and errors"), &body));
  {
    auto* row = new QHBoxLayout;
    row->addWidget(new EmptyState({MaterialIcon::inbox, QStringLiteral("No sessions yet"),
                                   QStringLiteral("Start a focus session to see it here."), QStringLiteral("Start"),
                                   [] {}, false}, page));
    row->addWidget(new AppErrorWidget(QStringLiteral("Could not load your groups."), [] {}, page));
    static_cast<QVBoxLayout*>(body)->addLayout(row);
    body->addWidget(new EmptyState({MaterialIcon::inbox, {}, QStringLiteral("Nothing planned for today."), {}, {}, true}, page));
    body->addWidget(new InlineErrorWidget(QStringLiteral("Sync failed. Check your connection."), [] {}, page));
  }

  // Level chips.
  left->addWidget(card(page, QStringLiteral("Level chips"), &body));
  {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const LevelChipView& v : sampleLevelChips()) row->addWidget(new LevelChip(v, page));
    row->addStretch(1);
    static_cast<QVBoxLayout*>(body)->addLayout(row);
    auto* glyphs = new QLabel(page);
    QPixmap sheet(QSize(20 * 26, 26) * page->devicePixelRatioF());
    sheet.setDevicePixelRatio(page->devicePixelRatioF());
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    for (int i = 0; i < 20; ++i) {
      paintTierGlyph(p, QRectF(i * 26 + 2, 2, 22, 22), char32_t(0xE000 + i), themeColors().onSurface);
    }
    p.end();
    glyphs->setPixmap(sheet);
    body->addWidget(glyphs);
  }
  left->addStretch(1);

  // Charts.
  right->addWidget(card(page, QStringLiteral("Donut charts"), &body));
  {
    auto* row = new QHBoxLayout;
    row->addWidget(new DonutChart(flatSegments(), {160, QStringLiteral("4h"), QStringLiteral("today")}, page));
    row->addWidget(new DonutChart(nestedSegments(), {160, QStringLiteral("2h 45m"), QStringLiteral("screen")}, page));
    row->addWidget(new DonutChart({{"Zero", 0, Qt::red, {}, {}, {}}}, {100, QStringLiteral("hidden"), {}}, page));
    row->addStretch(1);
    static_cast<QVBoxLayout*>(body)->addLayout(row);
  }
  right->addWidget(card(page, QStringLiteral("Segmented bar and legend"), &body));
  body->addWidget(new SegmentedBar(flatSegments(), 16, page));
  body->addWidget(new ChartLegend(flatSegments(), true, page));
  body->addWidget(new SegmentedBar({{"A", 0, QColor(0xFF607D8B), {}, {}, {}}, {"B", 100, QColor(0xFF009688), {}, {}, {}}}, 16, page));
  body->addWidget(new ChartLegend(nestedSegments(), false, page));

  right->addWidget(card(page, QStringLiteral("Column chart"), &body));
  body->addWidget(new BarColumnChart(weekColumns(), {140, 400.0, {}, {}}, page));
  {
    QList<BarColumn> empty;
    for (const char* d : {"W1", "W2", "W3", "W4"}) empty.append(BarColumn{QString::fromLatin1(d), {}, false, {}, {}, {}});
    body->addWidget(new BarColumnChart(empty, {80, {}, {}, {}}, page));
  }

  right->addWidget(card(page, QStringLiteral("Overflow progress bars"), &body));
  for (double v : {0.0, 0.45, 1.0, 1.5, 2.5}) {
    auto* row = new QHBoxLayout;
    auto* l = new QLabel(QStringLiteral("%1 %").arg(int(v * 100)), page);
    l->setFixedWidth(48);
    styleLabel(l, TextStyle::labelMedium, -1, kDefaultSpacing, TextColor::subdued);
    row->addWidget(l);
    row->addWidget(new OverflowProgressBar(v, QColor(0xFF4CAF50), 10, page), 1);
    row->setContentsMargins(0, 6, 12, 6);
    static_cast<QVBoxLayout*>(body)->addLayout(row);
  }

  right->addWidget(card(page, QStringLiteral("Bubble contents"), &body));
  {
    auto* row = new QHBoxLayout;
    row->addWidget(new InfoBubble(new InfoBubbleContent({QColor(0xFF4CAF50), IconRef::tier(0xE002), QStringLiteral("Master - Level 12"), {}, 40, false}), std::nullopt, page));
    row->addWidget(new InfoBubble(new InfoBubbleContent({QColor(0xFF2196F3), {}, QStringLiteral("Wed"), QStringLiteral("240 min"), {}, true}), QColor(0xFF2196F3), page));
    row->addWidget(new InfoBubble(new InfoBubbleContent({QColor(0xFFE91E63), IconRef::material(MaterialIcon::info), QStringLiteral("Social"), QStringLiteral("45m"), 27, false}), std::nullopt, page));
    row->addStretch(1);
    static_cast<QVBoxLayout*>(body)->addLayout(row);
  }
  // The home screen that holds it is not built yet, so the week planning card is shown here.
  right->addWidget(card(page, QStringLiteral("Week planning"), &body));
  body->addWidget(new PlanningWeekCard(sampleWeek(), sampleTopics(), page));
  right->addStretch(1);
  return page;
}

void settle(QWidget* page, double phase) {
  for (auto* d : page->findChildren<DonutChart*>()) d->growIn()->complete();
  for (auto* b : page->findChildren<SegmentedBar*>()) b->growIn()->complete();
  for (auto* c : page->findChildren<BarColumnChart*>()) c->growIn()->complete();
  for (auto* o : page->findChildren<OverflowProgressBar*>()) {
    o->completeEntry();
    o->setPhase(phase);
  }
  for (auto* s : page->findChildren<BottomSheet*>()) s->completeAnimation();
  for (auto* w : page->findChildren<TimeWheel*>()) w->completeAnimation();
  for (auto* g : page->findChildren<SwatchGrid*>()) g->completeAnimations();
}

QWidget* buildPopupsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pmGalleryPopups"));
  page->setAutoFillBackground(true);
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(20, 20, 20, 20);
  grid->setSpacing(16);

  auto* donut = new DonutChart(nestedSegments(), {200, QStringLiteral("2h 45m"), QStringLiteral("screen")}, page);
  grid->addWidget(donut, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  auto* chipHost = new QWidget(page);
  auto* chipRow = new QVBoxLayout(chipHost);
  auto* chip = new LevelChip(sampleLevelChips().value(2), chipHost);
  chip->setObjectName(QStringLiteral("pmGalleryChip"));
  chipRow->addWidget(chip, 0, Qt::AlignLeft);
  chipRow->addStretch(1);
  grid->addWidget(chipHost, 0, 1);

  auto* dialog = new ColorPickerDialog(QColor(0xFF2196F3), nullptr);
  dialog->setWindowFlags(Qt::Widget);
  dialog->setParent(page);
  grid->addWidget(dialog, 1, 0, Qt::AlignLeft | Qt::AlignTop);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);
  return page;
}

}  // namespace pm::gallery
