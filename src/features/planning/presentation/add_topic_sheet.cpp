#include "features/planning/presentation/add_topic_sheet.h"

#include "core/di/container_or.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/ui_helpers.h"
#include "features/planning/application/topic_notifier.h"
#include "features/planning/domain/topic.h"
#include "features/timer/application/timer_notifier.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace pm {

namespace {

// The topic stays created even when the sheet went away meanwhile; only a sheet still open hands it to
// the timer and closes.
Task<> addTopic(QPointer<AddTopicSheet> sheet, ProviderContainer* container, QString name, quint32 color,
                std::function<void()> onAdded, std::function<void()> onFailed) {
  Topic topic;
  try {
    topic = co_await container->notifier(topicProvider).addAndReturn(std::move(name), color);
  } catch (...) {
    if (sheet) onFailed();  // the store's error goes on to the crash hook; the sheet can be tried again
    throw;
  }
  if (!sheet) co_return;
  container->notifier(timerProvider).updateTopic(topic.id);
  onAdded();
}

// Its children in rows, wrapping to the next row when one is full.
class Wrap : public QWidget {
 public:
  static constexpr int kGap = 8;
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return flowItems(items(), w, kGap, false); }
  QSize sizeHint() const override {
    const int w = flowRowWidth(items(), kGap);
    return {w, flowItems(items(), w, kGap, false)};
  }
  QSize minimumSizeHint() const override { return {40, flowItems(items(), 40, kGap, false)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int h = flowItems(items(), width(), kGap, true);
    if (h == minimumHeight()) return;
    // The sheet sizes its panel from the content's hints: a new row count asks it to lay out again.
    setMinimumHeight(h);
    updateGeometry();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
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

 private:
  QList<QWidget*> items() const { return findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }
};

}  // namespace

TopicColorSwatch::TopicColorSwatch(quint32 color, QWidget* parent) : QAbstractButton(parent), _color(color) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  setAccessibleName(QColor::fromRgba(color).name());
}

void TopicColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = QColor::fromRgba(_color);
  const QPointF centre = QRectF(rect()).center();
  const qreal r = 14;
  if (isChecked()) {
    QRadialGradient glow(centre, width() / 2.0);
    QColor inner = color;
    inner.setAlphaF(0.7f);
    QColor outer = color;
    outer.setAlphaF(0);
    glow.setColorAt(r / (width() / 2.0), inner);
    glow.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, width() / 2.0, height() / 2.0);
  }
  p.setPen(isChecked() ? QPen(Qt::white, 3) : Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(centre, r, r);
  if (_mark) {
    const QColor on = color.lightnessF() > 0.6 ? QColor(0, 0, 0, 200) : QColor(Qt::white);
    _mark->paint(p, QRectF(centre.x() - 9, centre.y() - 9, 18, 18), on);
  }
}

void TopicColorSwatch::setColor(quint32 color) {
  _color = color;
  setAccessibleName(QColor::fromRgba(color).name());
  update();
}

void TopicColorSwatch::setMark(std::optional<IconRef> icon) {
  _mark = icon;
  update();
}

AddTopicSheet::AddTopicSheet(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), _container(&containerOr(container)), _color(Topic::defaultColors.front()) {
  setObjectName(QStringLiteral("AddTopicSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 8);
  col->setSpacing(16);

  auto* title = new QLabel(QStringLiteral("New topic"), this);
  title->setTextFormat(Qt::PlainText);
  styleLabel(title, TextStyle::titleLarge, QFont::DemiBold);
  col->addWidget(title);

  _name = new QLineEdit(this);
  _name->setObjectName(QStringLiteral("topicName"));
  _name->setPlaceholderText(QStringLiteral("Topic name"));
  _name->setAccessibleName(QStringLiteral("Topic name"));
  _name->setMinimumHeight(44);
  col->addWidget(_name);
  connect(_name, &QLineEdit::returnPressed, this, &AddTopicSheet::submit);

  auto* wrap = new Wrap(this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  wrap->setSizePolicy(policy);
  for (quint32 color : Topic::defaultColors) {
    auto* swatch = new TopicColorSwatch(color, wrap);
    swatch->setObjectName(QStringLiteral("topicSwatch"));
    connect(swatch, &QAbstractButton::clicked, this, [this, color] { choose(color); });
    _swatches << swatch;
  }
  col->addWidget(wrap);

  _add = new QPushButton(QStringLiteral("Add"), this);
  _add->setObjectName(QStringLiteral("addTopic"));
  setButtonKind(_add, "filled");
  _add->setMinimumHeight(44);
  col->addWidget(_add);
  connect(_add, &QPushButton::clicked, this, &AddTopicSheet::submit);
  choose(_color);
}

void AddTopicSheet::choose(quint32 color) {
  _color = color;
  for (TopicColorSwatch* s : _swatches) s->setChecked(s->color() == color);
}

void AddTopicSheet::submit() {
  const QString name = _name->text().trimmed();
  // A second press while the first is being saved would make a second topic.
  if (name.isEmpty() || _busy) return;
  _busy = true;
  _add->setEnabled(false);
  QPointer<AddTopicSheet> self = this;
  auto onAdded = [self] {
    if (self) Q_EMIT self->added();
  };
  auto onFailed = [self] {
    self->_busy = false;
    self->_add->setEnabled(true);
  };
  startDetached(addTopic(self, _container, name, _color, onAdded, onFailed));
}

BottomSheet* openAddTopicSheet(QWidget* context, ProviderContainer* container) {
  auto* content = new AddTopicSheet(container);
  auto* sheet = new BottomSheet(context, content);
  QObject::connect(content, &AddTopicSheet::added, sheet, &BottomSheet::finish);
  sheet->open();
  content->nameField()->setFocus();
  return sheet;
}

}  // namespace pm
