#include "features/group/presentation/stacked_progress_bar.h"

#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "core/widgets/info_overlay.h"
#include "features/group/presentation/group_widgets.h"
#include "features/group/presentation/member_avatar_slot.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace pm {

namespace {

QLabel* text(const QString& s, TextStyle style, int weight, QColor color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(AppTheme::current().font(style, weight));
  setLabelColor(l, color);
  l->setText(s);
  return l;
}

// One member's line: avatar, name (elided), time and percentage.
QWidget* memberLine(const MemberProgress& p, qint64 value, qint64 perMember, double avatarRadius,
                    QColor percentColor, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  h->addWidget(makeMemberAvatar(p.member, avatarRadius, row));
  const QColor onSurface = themeColors().onSurface;
  auto* name = text(QString(), TextStyle::bodySmall, -1, onSurface, row);
  name->setObjectName(QStringLiteral("barBubbleName"));
  name->setText(QFontMetrics(name->font()).elidedText(p.member.username, Qt::ElideRight, 140));
  name->setToolTip(p.member.username);
  h->addWidget(name, 1);
  h->addWidget(
      text(SecondsFormat::secondsToHourMin(value), TextStyle::bodySmall, QFont::DemiBold, onSurface, row));
  h->addWidget(text(QString::number(memberPercent(value, perMember)) + QLatin1Char('%'), TextStyle::bodySmall,
                    QFont::Bold, percentColor, row));
  return row;
}

}  // namespace

StackedProgressBar::StackedProgressBar(GroupRuleKind kind, QColor color, std::vector<MemberProgress> members,
                                       int targetMinutes, QWidget* parent)
    : QWidget(parent),
      _kind(kind),
      _color(color),
      _members(std::move(members)),
      _target(targetMinutes),
      _entry(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("stackedProgressBar"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  _entry->setDuration(kEntryMs);
  _entry->setEasingCurve(QEasingCurve::OutCubic);
  _entry->setStartValue(0.0);
  _entry->setEndValue(1.0);
  connect(_entry, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _t = v.toDouble();
    update();
  });
  recompute();
}

StackedProgressBar::~StackedProgressBar() { delete _bubble.data(); }

void StackedProgressBar::setInputs(GroupRuleKind kind, QColor color, std::vector<MemberProgress> members,
                                   int targetMinutes) {
  const bool changed = kind != _kind || members != _members || targetMinutes != _target;
  _kind = kind;
  if (color != _color) {
    _color = color;
    update();
  }
  if (!changed) return;
  _members = std::move(members);
  _target = targetMinutes;
  recompute();
}

void StackedProgressBar::recompute() {
  ++_recomputes;
  _model = stackedBarModel(_kind, _members, _target);
  if (_hover.kind == BarHover::Kind::member && _hover.index >= int(_model.sorted.size())) _hover = {};
  rebuildBubble();
  update();
}

double StackedProgressBar::barWidth() const { return width() > 0 ? width() : 1; }

void StackedProgressBar::finishAnimation() {
  _animated = true;
  _entry->stop();
  _t = 1;
  update();
}

void StackedProgressBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_animated) return;
  _animated = true;
  if (AppTheme::reduceMotion()) {
    _t = 1;
    update();
  } else {
    _entry->start();
  }
}

void StackedProgressBar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _hover = {};
  delete _bubble.data();
}

void StackedProgressBar::resizeEvent(QResizeEvent*) { rebuildBubble(); }

QColor StackedProgressBar::segmentColor(int index) const {
  const int n = int(_model.sorted.size());
  const bool hovered = _hover.kind == BarHover::Kind::member && _hover.index == index;
  const double opacity = hovered ? 1 : segmentOpacity(index, n, _model.met[index]);
  return withAlpha(_color, opacity);
}

void StackedProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF bar(0, (height() - kHeight) / 2.0, width(), kHeight);
  QPainterPath shape;
  shape.addRoundedRect(bar, 6, 6);
  p.fillPath(shape, withAlpha(_color, 0.12));
  p.setClipPath(shape);
  const std::vector<double> widths = segmentWidths(_model.fractions, width(), _t);
  double x = 0;
  for (int i = 0; i < int(widths.size()); ++i) {
    if (widths[i] < 1) continue;
    p.fillRect(QRectF(x, bar.top(), widths[i], bar.height()), segmentColor(i));
    x += widths[i];
  }
  for (double edge : separatorCentres(widths))
    p.fillRect(QRectF(edge - 1, bar.top(), 2, bar.height()), Qt::white);
}

void StackedProgressBar::mouseMoveEvent(QMouseEvent* event) {
  requestHover(barHoverAt(_model.fractions, barWidth(), event->position().x()));
}

void StackedProgressBar::mousePressEvent(QMouseEvent* event) {
  const BarHover hit = barHoverAt(_model.fractions, barWidth(), event->position().x());
  // A second tap on the same place closes the bubble.
  requestHover(hit == _hover ? BarHover{} : hit);
}

void StackedProgressBar::leaveEvent(QEvent*) { requestHover({}); }

void StackedProgressBar::requestHover(BarHover hover) {
  QPointer<StackedProgressBar> self = this;
  QMetaObject::invokeMethod(
      this,
      [self, hover] {
        if (self && self->isVisible()) self->applyHover(hover);
      },
      Qt::QueuedConnection);
}

void StackedProgressBar::applyHover(BarHover hover) {
  if (hover.kind == BarHover::Kind::member && hover.index >= int(_model.sorted.size())) hover = {};
  if (hover == _hover) return;
  _hover = hover;
  rebuildBubble();
  update();
}

void StackedProgressBar::rebuildBubble() {
  delete _bubble.data();
  QWidget* win = window();
  if (_hover.kind == BarHover::Kind::none || !win || win == this) return;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("barBubble"));
  const double w = barWidth();
  double anchor = 0;
  QColor outline = _color;
  if (_hover.kind == BarHover::Kind::member) {
    const int i = _hover.index;
    outline = segmentColor(i);
    auto* h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    QWidget* line = memberLine(_model.sorted[i], _model.values[i], _model.perMember, 10, outline, content);
    h->addWidget(line);
    anchor = memberAnchor(_model.fractions, i, w);
  } else {
    const RemainderList list = remainderList(_kind, _model);
    if (list.indexes.empty()) {
      delete content;
      return;
    }
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* head = text(list.headline, TextStyle::bodySmall, QFont::Bold, _color, content);
    head->setObjectName(QStringLiteral("barBubbleHeadline"));
    col->addWidget(head);
    for (int k = 0; k < std::min(int(list.indexes.size()), RemainderList::kMaxRows); ++k) {
      const int i = list.indexes[k];
      col->addWidget(memberLine(_model.sorted[i], _model.values[i], _model.perMember, 9, _color, content));
    }
    if (list.more > 0) {
      auto* more = text(list.moreLine, TextStyle::bodySmall, -1, themeColors().onSurfaceVariant, content);
      QFont f = more->font();
      f.setItalic(true);
      more->setFont(f);
      more->setObjectName(QStringLiteral("barBubbleMore"));
      col->addWidget(more);
    }
    anchor = remainderAnchor(_model.fractions, w);
  }
  InfoBubble* bubble = openBubbleIn(win, content, outline);
  const int m = InfoBubble::kShadow;
  const double frameWidth = bubble->width() - 2 * m;
  const QPoint barOrigin = mapTo(win, QPoint(0, 0));
  // Kept inside the window also when the bar does not start at its left edge.
  const double left = bubbleLeft(anchor, frameWidth, win->width() - barOrigin.x());
  const int frameHeight = bubble->height() - 2 * m;
  bubble->move(barOrigin.x() + int(std::lround(left)) - m, barOrigin.y() - frameHeight - m);
  bubble->raise();
  bubble->show();
  _bubble = bubble;
}

}  // namespace pm
