#include "features/planning/presentation/planning_week_preview.h"

#include "core/async/clock.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/utils/larchwell_date_utils.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/planning/application/planning_revision.h"
#include "features/planning/data/exam_repository.h"
#include "features/planning/data/planning_repository.h"
#include "features/planning/data/topic_repository.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace pm {

namespace {

constexpr char32_t kPlanGlyph = 0xE616;     // "event_note"
constexpr char32_t kExamGlyph = 0xE85D;     // "assignment"
constexpr char16_t kChevronGlyph = 0xE5CC;  // "chevron_right"
constexpr int kGap = 6;

IconRef planIcon() { return IconRef{IconRef::Font::material, kPlanGlyph}; }

std::optional<Topic> topicOfPeriod(const QList<PlannedHours>& plans, int period,
                                   const QHash<QString, Topic>& topics) {
  for (const PlannedHours& p : plans) {
    if (p.period != period) continue;
    const auto it = topics.constFind(p.topicId);
    if (it == topics.constEnd()) return std::nullopt;
    return *it;
  }
  return std::nullopt;
}

// Seven squares side by side, as high as they are wide.
class WeekRow : public QWidget {
 public:
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return std::max(0, (w - 6 * kGap) / 7); }
  QSize sizeHint() const override { return {7 * 44 + 6 * kGap, 44}; }
  QSize minimumSizeHint() const override { return {7 * 24 + 6 * kGap, 24}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QList<QWidget*> squares = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const int side = heightForWidth(width());
    int x = 0;
    for (QWidget* s : squares) {
      s->setGeometry(x, 0, side, side);
      x += side + kGap;
    }
  }
};

// The day cell with the exam mark in its top right corner.
class DaySquare : public QWidget {
 public:
  DaySquare(DayRepartitionCell* cell, QLabel* examMark, QWidget* parent = nullptr)
      : QWidget(parent), _cell(cell), _mark(examMark) {
    cell->setParent(this);
    if (examMark) examMark->setParent(this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _cell->setGeometry(rect());
    if (_mark) _mark->setGeometry(width() - 14, 3, 11, 11);
  }

 private:
  DayRepartitionCell* _cell;
  QLabel* _mark;
};

}  // namespace

QHash<QString, Topic> topicsById(const TopicRepository& topicRepository) {
  QHash<QString, Topic> topics;
  for (const Topic& t : topicRepository.getAll()) topics.insert(t.id, t);
  return topics;
}

std::vector<WeekPreviewDay> planningWeekDays(const QDateTime& now, const QHash<QString, Topic>& topics,
                                             const PlanningRepository& planRepository,
                                             const ExamRepository& examRepository,
                                             const CategorySettings& settings) {
  const QList<TimeWindow> windows = TimeWindow::decodeList(settings.workWindows);
  const int split = settings.planMiddayHour * 60;
  const QDate today = now.date();
  std::vector<WeekPreviewDay> days;
  for (int j = 0; j < 7; ++j) {
    WeekPreviewDay d;
    d.date = today.addDays(j);  // calendar days, also across a clock change
    d.isToday = j == 0;
    const QString key = LarchwellDateUtils::dateKey(d.date);
    d.plans = planRepository.getForDate(key);
    d.exams = examRepository.getForDate(key);
    d.morning = topicOfPeriod(d.plans, 0, topics);
    d.afternoon = topicOfPeriod(d.plans, 1, topics);
    d.slices = dayRepartition(QDateTime(d.date, QTime(0, 0)), d.plans, d.exams, windows, split);
    days.push_back(std::move(d));
  }
  return days;
}

WeekPreviewBubble planningDayBubble(const WeekPreviewDay& day, const QColor& muted) {
  WeekPreviewBubble b;
  b.title = QLocale(QLocale::English).toString(day.date, QStringLiteral("ddd d MMM"));
  if (!day.morning && !day.afternoon) {
    b.detail = QStringLiteral("Nothing planned");
    b.color = muted;
    return b;
  }
  const QString dash = QStringLiteral("—");
  b.detail = QStringLiteral("Morning: ") + (day.morning ? day.morning->name : dash) + QLatin1Char('\n') +
             QStringLiteral("Afternoon: ") + (day.afternoon ? day.afternoon->name : dash);
  const Topic& lead = day.morning ? *day.morning : *day.afternoon;
  b.color = QColor::fromRgba(quint32(lead.colorValue));
  return b;
}

PlanningWeekCard::PlanningWeekCard(const std::vector<WeekPreviewDay>& days,
                                   const QHash<QString, Topic>& topics, QWidget* parent)
    : QFrame(parent) {
  const ThemeColors& c = themeColors();
  QFrame* card = this;
  setObjectName(QStringLiteral("planningCard"));
  setProperty("pmCard", true);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 14);
  col->setSpacing(10);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  auto* icon = new QLabel(card);
  icon->setPixmap(planIcon().pixmap(c.primary, 20, devicePixelRatioF()));
  titleRow->addWidget(icon);
  auto* title = new QLabel(QStringLiteral("Study plan"), card);
  title->setObjectName(QStringLiteral("planningTitle"));
  title->setTextFormat(Qt::PlainText);
  styleLabel(title, TextStyle::titleMedium, QFont::DemiBold);
  titleRow->addWidget(title, 1);
  auto* chevron = new QLabel(QString(QChar(kChevronGlyph)), card);
  chevron->setFont(materialIconFont(22));
  chevron->setStyleSheet(QStringLiteral("color: %1;").arg(c.onSurfaceVariant.name()));
  titleRow->addWidget(chevron);
  col->addLayout(titleRow);

  auto* row = new WeekRow(card);
  row->setObjectName(QStringLiteral("planningWeek"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  row->setSizePolicy(policy);
  for (const WeekPreviewDay& day : days) {
    DayRepartitionCell::Options options;
    options.day = day.date;
    options.slices = day.slices;
    options.topicsById = topics;
    options.highlighted = day.isToday;
    options.beforeToday = false;  // the week starts today
    options.examColor = c.error;
    options.borderColor = c.primary;
    auto* cell = new DayRepartitionCell(options);
    QLabel* mark = nullptr;
    if (!day.exams.isEmpty()) {
      mark = new QLabel;
      mark->setObjectName(QStringLiteral("examMark"));
      mark->setPixmap(IconRef{IconRef::Font::material, kExamGlyph}.pixmap(c.error, 9, devicePixelRatioF()));
      mark->setAlignment(Qt::AlignCenter);
      mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* square = new DaySquare(cell, mark);
    const WeekPreviewBubble bubble = planningDayBubble(day, c.onSurfaceVariant);
    InfoOverlay::Options overlayOptions;
    overlayOptions.enabled = true;
    overlayOptions.preferBelow = false;
    overlayOptions.tapToToggle = false;
    auto* overlay = new InfoOverlay(
        square,
        [bubble] {
          InfoBubbleContent::Options o;
          o.color = bubble.color;
          o.icon = planIcon();
          o.title = bubble.title;
          o.detail = bubble.detail;
          o.vertical = true;
          return new InfoBubbleContent(o);
        },
        overlayOptions, row);
    overlay->setObjectName(QStringLiteral("planningDay"));
    // The long press still opens the bubble; the card remembers it so the release is not a tap.
    overlayOptions.onLongPress = [this, overlay] {
      _longPressed = true;
      overlay->showBubble(true);
    };
    overlay->setOptions(overlayOptions);
  }
  col->addWidget(row);
}

PlanningWeekPreview::PlanningWeekPreview(AppRouter* router, ProviderContainer* container, QWidget* parent)
    : ConsumerWidget(parent, container), _router(router) {
  setObjectName(QStringLiteral("PlanningWeekPreview"));
  setCursor(Qt::PointingHandCursor);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
}

void PlanningWeekPreview::build(WidgetRef& ref) {
  ref.watch(planningRevisionProvider);
  const CategorySettings settings = ref.watch(homeProvider);
  if (_content) {
    _content->hide();
    _content->deleteLater();
    _content = nullptr;
  }
  _days.clear();
  if (settings.focusMode() == FocusMode::holidays) {
    setVisible(false);
    return;
  }
  const QHash<QString, Topic> topics = topicsById(*ref.read(topicRepositoryProvider));
  _days = planningWeekDays(appClock().now(), topics, *ref.read(planningRepositoryProvider),
                           *ref.read(examRepositoryProvider), settings);
  auto* card = new PlanningWeekCard(_days, topics, this);
  layout()->addWidget(card);
  _content = card;
  setVisible(true);
}

bool PlanningWeekCard::takeLongPress() { return std::exchange(_longPressed, false); }

void PlanningWeekPreview::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    _pressed = true;
    if (_content) _content->takeLongPress();
    event->accept();
    return;
  }
  ConsumerWidget::mousePressEvent(event);
}

void PlanningWeekPreview::mouseReleaseEvent(QMouseEvent* event) {
  const bool pressed = std::exchange(_pressed, false);
  if (event->button() != Qt::LeftButton || !pressed || !rect().contains(event->position().toPoint())) return;
  // A long press opened a day's bubble; only a tap opens the plan.
  if (_content && _content->takeLongPress()) return;
  Q_EMIT openPlanRequested();
  if (_router) _router->push(kPlanRoute);
}

}  // namespace pm
