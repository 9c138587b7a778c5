#include "features/sport/presentation/sport_color_chips.h"

#include "core/theme/app_theme.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/ui_helpers.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QToolTip>

#include <algorithm>
#include <optional>
#include <utility>

namespace pm {

namespace {

constexpr int kDot = 10;
constexpr int kRadius = 14;
constexpr int kIconSpacing =
    4;  // counted between a button's icon and its text; the text starts half of it on

QString rgbaText(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QPixmap dotPixmap(const QColor& color, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(0, 0, size, size));
  return pm;
}

// What a chip's button took from the style sheet, asked of a probe button styled as the chips
// were: its font, the width beside its text, its height and the margins around its contents.
struct ChipMetrics {
  QFont font;
  int extraWidth = 0;
  int height = 0;
  QMargins contents;
};

const ChipMetrics& chipMetrics() {
  // Asked again only when the application's style sheet is another.
  static QString sheet;
  static std::optional<ChipMetrics> metrics;
  const QString now = qApp->styleSheet();
  // The same text is most often the same string: no need to compare it character by character.
  if (metrics && (sheet.constData() == now.constData() || sheet == now)) return *metrics;
  sheet = now;
  metrics = [] {
    const QColor color(0xFF, 0x98, 0x00);
    QPushButton probe(QStringLiteral("Running"));
    probe.setIcon(dotPixmap(color, kDot));
    probe.setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px;"
                       " padding: 4px 12px; color: %3; }")
            .arg(rgbaText(withAlpha(color, 0.15)), rgbaText(withAlpha(color, 0.4)),
                 rgbaText(themeColors().onSurface)));
    ChipMetrics m;
    const QSize hint = probe.sizeHint();  // polished by now
    m.font = probe.font();
    m.extraWidth = hint.width() - QFontMetrics(m.font).size(Qt::TextShowMnemonic, probe.text()).width();
    m.height = hint.height();
    QStyleOptionButton opt;
    opt.initFrom(&probe);
    opt.rect = QRect(QPoint(0, 0), hint);
    opt.text = probe.text();
    opt.icon = probe.icon();
    opt.iconSize = probe.iconSize();
    const QRect inner = probe.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &probe);
    m.contents = QMargins(inner.left(), inner.top(), hint.width() - inner.right() - 1,
                          hint.height() - inner.bottom() - 1);
    return m;
  }();
  return *metrics;
}

const QPixmap& chipDot(const QColor& color) {
  static QHash<QRgb, QPixmap> cache;
  auto it = cache.constFind(color.rgba());
  if (it == cache.constEnd()) it = cache.insert(color.rgba(), dotPixmap(color, kDot));
  return *it;
}

}  // namespace

SportColorChips::SportColorChips(std::vector<Chip> chips, Pick onPick, QWidget* parent)
    : KeyboardItems(parent), _chips(std::move(chips)), _onPick(std::move(onPick)) {
  setObjectName(QStringLiteral("sportColors"));
  setFocusPolicy(Qt::StrongFocus);  // as the chips' buttons had it
  const ChipMetrics& m = chipMetrics();
  _font = m.font;
  _extraWidth = m.extraWidth;
  _chipHeight = m.height;
  _contents = m.contents;
  const QFontMetrics fm(_font);
  _textWidths.reserve(_chips.size());
  for (const Chip& c : _chips) _textWidths.push_back(fm.size(Qt::TextShowMnemonic, c.type).width());
}

QSize SportColorChips::chipSize(int index) const {
  return {_extraWidth + _textWidths[std::size_t(index)], _chipHeight};
}

int SportColorChips::flow(int width, bool apply) {
  // As flowItems places a flow row's widgets.
  int x = 0, y = 0, rowHeight = 0;
  for (int i = 0; i < int(_chips.size()); ++i) {
    QSize size = chipSize(i);
    size.setWidth(std::min(size.width(), std::max(width, kFlowMinItemWidth)));
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    if (apply) _chips[std::size_t(i)].rect = QRect(QPoint(x, y), size);
    x += size.width() + kGap;
    rowHeight = std::max(rowHeight, size.height());
  }
  return y + rowHeight;
}

int SportColorChips::heightForWidth(int width) const {
  const auto it = _heights.constFind(width);
  if (it != _heights.constEnd()) return *it;
  return _heights[width] = const_cast<SportColorChips*>(this)->flow(width, false);
}

QSize SportColorChips::sizeHint() const {
  int width = 0;
  for (int i = 0; i < int(_chips.size()); ++i) width += chipSize(i).width() + kGap;
  width = std::max(0, width - kGap);
  return {width, heightForWidth(width)};
}

QSize SportColorChips::minimumSizeHint() const { return {40, heightForWidth(40)}; }

void SportColorChips::resizeEvent(QResizeEvent*) {
  const int h = flow(width(), true);
  if (h == minimumHeight()) return;
  setMinimumHeight(h);
  updateGeometry();
}

int SportColorChips::chipAt(QPoint pos) const {
  for (std::size_t i = 0; i < _chips.size(); ++i)
    if (_chips[i].rect.contains(pos)) return int(i);
  return -1;
}

void SportColorChips::paintEvent(QPaintEvent* event) {
  const QFontMetrics fm(_font);
  QPainter p(this);
  p.setFont(_font);
  const QColor text = themeColors().onSurface;
  const qreal dpr = p.device()->devicePixelRatio();
  for (const Chip& c : _chips) {
    if (!c.rect.intersects(event->rect())) continue;
    // The pill: tinted fill and a 1 px border, its corners rounded unless too small for them.
    const bool round = c.rect.height() >= 2 * kRadius && c.rect.width() >= 2 * kRadius;
    const QRectF edge = QRectF(c.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    if (round) pill.addRoundedRect(edge, kRadius - 0.5, kRadius - 0.5);
    else pill.addRect(edge);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(pill, withAlpha(c.color, 0.15));
    p.strokePath(pill, QPen(withAlpha(c.color, 0.4), 1));
    p.setRenderHint(QPainter::Antialiasing, false);

    // Dot and name centred together in the contents, as a button lays out its icon and text.
    const QRect contents = c.rect.marginsRemoved(_contents);
    const QPixmap dot = QIcon(chipDot(c.color)).pixmap(QSize(16, 16), dpr);
    const int dotW = int(dot.width() / dot.devicePixelRatio()),
              dotH = int(dot.height() / dot.devicePixelRatio());
    const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
    const int labelW = dotW + kIconSpacing + fm.boundingRect(contents, flags, c.type).width();
    const QRect dotRect(contents.x() + (contents.width() - labelW) / 2,
                        contents.y() + (contents.height() - dotH) / 2, dotW, dotH);
    p.drawPixmap(dotRect, dot);
    QRect textRect = contents;
    textRect.setLeft(dotRect.left() + dotRect.width() + kIconSpacing / 2);
    p.setPen(text);
    p.drawText(textRect, flags | Qt::AlignLeft, c.type);
  }
}

bool SportColorChips::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const int chip = chipAt(help->pos());
      if (chip < 0) {
        QToolTip::hideText();
        event->ignore();
      } else {
        const Chip& c = _chips[std::size_t(chip)];
        QToolTip::showText(help->globalPos(), QStringLiteral("Change ") + c.type + QStringLiteral(" color"),
                           this, c.rect);
      }
      return true;
    }
    case QEvent::StyleChange:
    case QEvent::FontChange: _heights.clear(); break;
    default: break;
  }
  return QWidget::event(event);
}

void SportColorChips::mousePressEvent(QMouseEvent* event) {
  const int chip = chipAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || chip < 0) {
    event->ignore();
    return;
  }
  _pressed = chip;
  setFocusedItem(chip);
  event->accept();
}

void SportColorChips::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || _pressed < 0) {
    event->ignore();
    return;
  }
  const int pressed = std::exchange(_pressed, -1);
  event->accept();
  if (chipAt(event->position().toPoint()) == pressed) pick(pressed);
}

void SportColorChips::pick(int index) {
  if (index < 0 || index >= int(_chips.size()) || !_onPick) return;
  const Chip c = _chips[std::size_t(index)];
  _onPick(c.type, c.color);
}

}  // namespace pm
