#include "features/home/presentation/category_screen_frame.h"

#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/center_column.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/level_chip.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/application/home_notifier.h"
#include "features/home/presentation/category_detail_parts.h"
#include "features/home/presentation/category_setup_screen.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pm {

namespace {
void emptyLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      emptyLayout(inner);
    }
    delete item;
  }
}
}  // namespace

QLabel* plainText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QList<QWidget*> FlowRow::items() const {
  QList<QWidget*> out;
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) out << w;
  return out;
}

int FlowRow::heightAt(int width) const {
  const auto it = _heights.constFind(width);
  if (it != _heights.constEnd()) return *it;
  return _heights[width] = flowItems(items(), width, kGap, false);
}

int FlowRow::heightForWidth(int w) const { return heightAt(w); }

QSize FlowRow::sizeHint() const {
  if (!_rowWidth) _rowWidth = flowRowWidth(items(), kGap);
  return {*_rowWidth, heightAt(*_rowWidth)};
}

QSize FlowRow::minimumSizeHint() const { return {40, heightAt(40)}; }

bool FlowRow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::LayoutRequest:
    case QEvent::StyleChange:
    case QEvent::FontChange:
      _heights.clear();
      _rowWidth.reset();
      break;
    default: break;
  }
  return QWidget::event(event);
}

ChartSegment makeSegment(QString label, double value, QColor color, std::optional<QString> detail) {
  ChartSegment s;
  s.label = std::move(label);
  s.value = value;
  s.color = std::move(color);
  s.detail = std::move(detail);
  return s;
}

QWidget* compactEmpty(const QString& message, QWidget* parent) {
  EmptyState::Options o;
  o.message = message;
  o.compact = true;
  return new EmptyState(o, parent);
}

QPixmap glyphPixmap(char16_t glyph, const QColor& color, int size) {
  static QHash<QString, QPixmap> cache;
  const QString key = QStringLiteral("%1/%2/%3").arg(int(glyph)).arg(color.rgba()).arg(size);
  auto it = cache.constFind(key);
  if (it == cache.constEnd())
    it = cache.insert(key, IconRef{IconRef::Font::material, glyph}.pixmap(color, size));
  return *it;
}

void FlowRow::resizeEvent(QResizeEvent*) {
  const int h = flowItems(items(), width(), kGap, true);
  if (h == minimumHeight()) return;
  setMinimumHeight(h);
  updateGeometry();
  relayoutEnclosingSheet(this);
}

void relayoutEnclosingSheet(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
    if (auto* sheet = qobject_cast<BottomSheet*>(w)) {
      QPointer<BottomSheet> target = sheet;
      QMetaObject::invokeMethod(
          sheet,
          [target] {
            if (!target) return;
            QResizeEvent relayout(target->size(), target->size());
            QApplication::sendEvent(target, &relayout);
          },
          Qt::QueuedConnection);
      break;
    }
  }
}

QWidget* loadingBox(int height, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("loading"));
  box->setFixedHeight(height);
  auto* col = new QVBoxLayout(box);
  auto* bar = new QProgressBar(box);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(4);
  col->addStretch(1);
  col->addWidget(bar);
  col->addStretch(1);
  return box;
}

QLabel* glyphLabel(char16_t glyph, const QColor& color, int size, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setPixmap(IconRef{IconRef::Font::material, glyph}.pixmap(color, size,
                                                                 parent ? parent->devicePixelRatioF() : 1.0));
  icon->setFixedSize(size, size);
  return icon;
}

CategoryScreenFrame::CategoryScreenFrame(const QString& title, const QString& objectName,
                                         ProviderContainer* container)
    : ConsumerWidget(nullptr, container) {
  setObjectName(objectName);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("categoryBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(24, 12, 16, 8);
  row->setSpacing(8);
  auto* heading = plainText(title, bar);
  heading->setObjectName(QStringLiteral("categoryTitle"));
  heading->setFont(AppTheme::current().appBarTitleFont());
  row->addWidget(heading, 1);
  _actions = new QHBoxLayout;
  _actions->setSpacing(8);
  row->addLayout(_actions);
  page->addWidget(bar);

  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("categoryScroll"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _body = new QWidget;
  _body->setObjectName(QStringLiteral("categoryColumn"));
  _column = new QVBoxLayout(_body);
  _column->setContentsMargins(24, 8, 24, 24);
  _column->setSpacing(12);
  _scroll->setWidget(centerColumn(_body));
  page->addWidget(_scroll, 1);
  _body->installEventFilter(this);
}

bool CategoryScreenFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _body && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
    QPointer<CategoryScreenFrame> self = this;
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self) self->fitScrolledHeight();
        },
        Qt::QueuedConnection);
  }
  return ConsumerWidget::eventFilter(watched, event);
}

void CategoryScreenFrame::fitScrolledHeight() {
  QLayout* layout = _body->layout();
  int h = _body->minimumSizeHint().height();
  if (layout->hasHeightForWidth()) h = std::max(h, layout->totalMinimumHeightForWidth(_body->width()));
  QWidget* wrapper = _scroll->widget();
  if (wrapper->minimumHeight() != h) wrapper->setMinimumHeight(h);
}

void CategoryScreenFrame::clearPage() {
  emptyLayout(_actions);
  emptyLayout(_column);
}

QLabel* CategoryScreenFrame::addSection(const QString& title) {
  auto* label = plainText(title, _body);
  label->setObjectName(QStringLiteral("sectionTitle"));
  styleLabel(label, TextStyle::titleMedium, QFont::DemiBold);
  _column->addWidget(label);
  return label;
}

void CategoryScreenFrame::addDivider() {
  auto* line = new QFrame(_body);
  line->setFrameShape(QFrame::HLine);
  line->setObjectName(QStringLiteral("divider"));
  _column->addWidget(line);
}

void CategoryScreenFrame::startEnable(TrackingCategory category, bool screenTimeEnabled) {
  QPointer<CategoryScreenFrame> self = this;
  ProviderContainer* container = &ref().container();
  std::function<Task<>()> setup = [self, category, container]() -> Task<> {
    if (!self) co_return;
    co_await showCategorySetup(self, category, container);
  };
  startDetached(confirmEnableCategory(this, category, setup, screenTimeEnabled));
}

void CategoryScreenFrame::addEnableAction(TrackingCategory category, bool screenTimeEnabled) {
  auto* enable = new QPushButton(QStringLiteral("Enable"));
  enable->setObjectName(QStringLiteral("enableAction"));
  setButtonKind(enable, "text");
  QPointer<CategoryScreenFrame> self = this;
  QObject::connect(enable, &QPushButton::clicked, this, [self, category, screenTimeEnabled] {
    if (self) self->startEnable(category, screenTimeEnabled);
  });
  _actions->addWidget(enable);
}

void CategoryScreenFrame::addEnableCard(TrackingCategory category, bool screenTimeEnabled) {
  QPointer<CategoryScreenFrame> self = this;
  _column->addWidget(new EnableCard(category, enableCardDescription(category), [self, category, screenTimeEnabled] {
    if (self) self->startEnable(category, screenTimeEnabled);
  }));
  _column->addStretch(1);
}

bool CategoryScreenFrame::addEnableIfOff(TrackingCategory category, bool enabled, bool screenTimeEnabled) {
  if (enabled) return false;
  addEnableAction(category, screenTimeEnabled);
  addEnableCard(category, screenTimeEnabled);
  return true;
}

void CategoryScreenFrame::addLevelAndTarget(TrackingCategory category, const AsyncValue<CategoryProgress>& progress,
                                            int targetMinutes, int maxHours) {
  if (progress.hasData() && progress.value()->level)
    _actions->addWidget(new LevelChip(*progress.value()->level, category));
  ProviderContainer* container = &ref().container();
  _actions->addWidget(new AppBarTargetPicker(
      targetMinutes,
      [container, category](int minutes) {
        startDetached(container->notifier(homeProvider)
                          .setModeTarget(container->read(homeProvider).focusMode(), category, minutes));
      },
      maxHours));
}

}  // namespace pm
