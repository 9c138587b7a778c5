#include "features/timer/presentation/topic_selector.h"

#include "core/theme/app_theme.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/ui_helpers.h"
#include "features/timer/presentation/clock_animation.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pm {

namespace {
constexpr int kChipHeight = 34;
constexpr int kChipPadding = 14;

QFont chipFont(bool bold) {
  return AppTheme::current().font(TextStyle::labelLarge, bold ? QFont::Bold : QFont::Medium);
}
}  // namespace

TopicChip::TopicChip(const Topic& topic, bool selected, QWidget* parent)
    : QAbstractButton(parent),
      _topic(topic),
      _selected(selected),
      _anim(new ClockAnimation(Millis(kAnimMs), this)) {
  setObjectName(QStringLiteral("topicChip"));
  setProperty("topicId", topic.id);
  setText(topic.name);
  setAccessibleName(topic.name);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  _anim->jumpTo(selected ? 1 : 0);
  connect(_anim, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void TopicChip::setSelectedChip(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  if (selected) _anim->forward();
  else _anim->reverse();
  updateGeometry();
}

QSize TopicChip::sizeHint() const {
  // Sized for the bold face so that selecting does not move the row.
  const int text = QFontMetrics(chipFont(true)).horizontalAdvance(_topic.name);
  return {text + 2 * kChipPadding, kChipHeight};
}

void TopicChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = _anim->value();
  const QColor topic = QColor::fromRgba(static_cast<QRgb>(_topic.colorValue));
  const QColor muted = themeColors().onSurfaceVariant;
  const double border = 1 + s;
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  const double radius = box.height() / 2;
  p.setPen(QPen(lerpColor(withAlpha(topic, 0.4), topic, s), border));
  p.setBrush(withAlpha(topic, s));
  p.drawRoundedRect(box, radius, radius);
  p.setPen(lerpColor(muted, Qt::white, s));
  p.setFont(chipFont(s >= 0.5));
  p.drawText(rect(), Qt::AlignCenter,
             QFontMetrics(p.font()).elidedText(_topic.name, Qt::ElideRight, width() - 8));
  if (hasFocus() && focusPolicy() != Qt::NoFocus) {
    // Keyboard focus: a faint ring inside the border, so it never reads as a second outline.
    p.setPen(QPen(withAlpha(s >= 0.5 ? QColor(Qt::white) : themeColors().onSurface, 0.6), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(3, 3, -3, -3), radius - 3, radius - 3);
  }
}

AddTopicChip::AddTopicChip(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("addTopicChip"));
  setText(QStringLiteral("New"));
  setAccessibleName(QStringLiteral("New topic"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

QSize AddTopicChip::sizeHint() const {
  return {QFontMetrics(chipFont(false)).horizontalAdvance(text()) + 18 + 4 + 2 * kChipPadding - 4,
          kChipHeight};
}

void AddTopicChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor muted = themeColors().onSurfaceVariant;
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(withAlpha(muted, hasFocus() ? 0.9 : 0.4), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const QColor ink = withAlpha(muted, 0.7);
  const QRectF icon(kChipPadding - 4, (height() - 18) / 2.0, 18, 18);
  IconRef::material(MaterialIcon::add).paint(p, icon, ink);
  p.setPen(ink);
  p.setFont(chipFont(false));
  p.drawText(QRectF(icon.right() + 4, 0, width() - icon.right() - 4, height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
}

TopicSelector::TopicSelector(std::optional<QString> selectedTopicId, QList<Topic> topics,
                             SelectCallback onSelect, std::function<void()> onAdd, QWidget* parent)
    : QWidget(parent),
      _onSelect(std::move(onSelect)),
      _onAdd(std::move(onAdd)),
      _add(new AddTopicChip(this)) {
  setObjectName(QStringLiteral("TopicSelector"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(_add, &QAbstractButton::clicked, this, [this] {
    if (_onAdd) _onAdd();
  });
  setTopics(std::move(selectedTopicId), std::move(topics));
}

void TopicSelector::setTopics(std::optional<QString> selectedTopicId, QList<Topic> topics) {
  _selected = std::move(selectedTopicId);
  const bool sameList = topics == _topics;
  _topics = std::move(topics);
  if (!sameList) {
    QList<TopicChip*> kept;
    for (const Topic& t : _topics) {
      auto found = std::find_if(_chips.begin(), _chips.end(), [&](TopicChip* c) { return c->topic() == t; });
      if (found != _chips.end()) {
        kept << *found;
        _chips.erase(found);
        continue;
      }
      auto* chip = new TopicChip(t, _selected == t.id, this);
      const QString id = t.id;
      connect(chip, &QAbstractButton::clicked, this, [this, id] { tap(id); });
      chip->show();
      kept << chip;
    }
    for (TopicChip* gone : _chips) {
      gone->hide();
      gone->deleteLater();
    }
    _chips = kept;
  }
  for (TopicChip* chip : _chips) chip->setSelectedChip(_selected == chip->topic().id);
  updateGeometry();
  flowItems(items(), width(), kGap, true);
}

void TopicSelector::tap(const QString& topicId) {
  // The desktop has no selection-click haptic to give.
  const std::optional<QString> choice = _selected == topicId ? std::nullopt : std::optional<QString>(topicId);
  if (_onSelect) _onSelect(choice);
}

QList<QWidget*> TopicSelector::items() const {
  QList<QWidget*> all;
  for (TopicChip* c : _chips) all << c;
  all << _add;
  return all;
}

int TopicSelector::heightForWidth(int width) const { return flowItems(items(), width, kGap, false); }

QSize TopicSelector::sizeHint() const {
  const int w = flowRowWidth(items(), kGap);
  return {w, flowItems(items(), w, kGap, false)};
}

QSize TopicSelector::minimumSizeHint() const { return {_add->sizeHint().width(), kChipHeight}; }

void TopicSelector::resizeEvent(QResizeEvent*) { flowItems(items(), width(), kGap, true); }

}  // namespace pm
