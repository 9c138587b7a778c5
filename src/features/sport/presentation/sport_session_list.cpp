#include "features/sport/presentation/sport_session_list.h"

#include "core/theme/app_theme.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/presentation/category_screen_frame.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace pm {

namespace {

constexpr char16_t kSportGlyph = 0xE566;   // "directions_run"
constexpr char16_t kDeleteGlyph = 0xE872;  // "delete"
constexpr int kIcon = 24;
constexpr int kDeleteIcon = 22;
constexpr int kGap = 12;         // between icon, texts and button, as the row's layout had it
constexpr int kMargin = 2;       // above and below a row's contents
constexpr int kRowSpacing = 12;  // between rows: the screen column's spacing

// The delete button's size as a tool button of that icon takes it under the style sheet.
QSize deleteButtonSize() {
  // Asked again only when the application's style sheet is another.
  static QString sheet;
  static QSize size;
  const QString now = qApp->styleSheet();
  // The same text is most often the same string: no need to compare it character by character.
  if (size.isValid() && (sheet.constData() == now.constData() || sheet == now)) return size;
  sheet = now;
  size = [] {
    QToolButton probe;
    probe.setAutoRaise(true);
    probe.setIconSize(QSize(kDeleteIcon, kDeleteIcon));
    probe.setIcon(glyphPixmap(kDeleteGlyph, themeColors().onSurfaceVariant, kDeleteIcon));
    return probe.sizeHint();
  }();
  return size;
}

// A label's height for one line of its font, measured as the label measures it (top aligned: centring
// would round).
int lineHeight(const QFont& font) {
  return QFontMetrics(font)
      .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, QStringLiteral("X"))
      .height();
}

QPixmap sportIcon(const QColor& color, qreal dpr) {
  static QHash<QString, QPixmap> cache;
  const QString key = QStringLiteral("%1/%2").arg(color.rgba()).arg(dpr);
  auto it = cache.constFind(key);
  if (it == cache.constEnd())
    it = cache.insert(key, IconRef{IconRef::Font::material, kSportGlyph}.pixmap(color, kIcon, dpr));
  return *it;
}

}  // namespace

SportSessionList::SportSessionList(std::vector<Row> rows, Delete onDelete, QWidget* parent)
    : KeyboardItems(parent),
      _rows(std::move(rows)),
      _onDelete(std::move(onDelete)),
      _typeFont(AppTheme::current().font(TextStyle::bodyLarge, -1, kDefaultSpacing)),
      _minutesFont(AppTheme::current().font(TextStyle::bodySmall, -1, kDefaultSpacing)) {
  setObjectName(QStringLiteral("sessionList"));
  setMouseTracking(true);  // the delete buttons' hover
  setFocusPolicy(Qt::TabFocus);  // as the delete buttons had it
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _typeHeight = lineHeight(_typeFont);
  _minutesHeight = lineHeight(_minutesFont);
  _button = deleteButtonSize();
  _rowHeight = std::max({kIcon, _typeHeight + _minutesHeight, _button.height()}) + 2 * kMargin;
  const QFontMetrics typeMetrics(_typeFont), minutesMetrics(_minutesFont);
  for (const Row& r : _rows)
    _textWidth = std::max(
        {_textWidth, typeMetrics.horizontalAdvance(r.type), minutesMetrics.horizontalAdvance(r.minutes)});
  place();
}

QSize SportSessionList::sizeHint() const {
  const int n = int(_rows.size());
  return {kIcon + kGap + _textWidth + kGap + _button.width(),
          n * _rowHeight + std::max(0, n - 1) * kRowSpacing};
}

QSize SportSessionList::minimumSizeHint() const { return sizeHint(); }

void SportSessionList::place() {
  const int w = width();
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    Row& r = _rows[i];
    r.rect = QRect(0, int(i) * (_rowHeight + kRowSpacing), w, _rowHeight);
    const int inner = _rowHeight - 2 * kMargin;
    r.deleteRect =
        QRect(QPoint(w - _button.width(), r.rect.top() + kMargin + (inner - _button.height()) / 2), _button);
  }
}

void SportSessionList::resizeEvent(QResizeEvent*) { place(); }

int SportSessionList::deleteAt(QPoint pos) const {
  for (std::size_t i = 0; i < _rows.size(); ++i)
    if (_rows[i].deleteRect.contains(pos)) return int(i);
  return -1;
}

void SportSessionList::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const ThemeColors& theme = themeColors();
  const qreal dpr = devicePixelRatioF();
  const int inner = _rowHeight - 2 * kMargin;
  const int textX = kIcon + kGap;
  const int textW = std::max(0, width() - textX - kGap - _button.width());
  // The texts share what the taller button leaves, as the row's column of labels did.
  const int extra = std::max(0, inner - _typeHeight - _minutesHeight);
  const int typeH = _typeHeight + extra / 2, minutesH = _minutesHeight + extra - extra / 2;
  const QIcon deleteIcon(glyphPixmap(kDeleteGlyph, theme.onSurfaceVariant, kDeleteIcon));
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    const Row& r = _rows[i];
    if (!r.rect.intersects(event->rect())) continue;
    const int top = r.rect.top() + kMargin;
    p.drawPixmap(QPoint(0, top + (inner - kIcon) / 2), sportIcon(r.color, dpr));
    p.setFont(_typeFont);
    p.setPen(theme.onSurface);
    p.drawText(QRect(textX, top, textW, typeH), Qt::AlignLeft | Qt::AlignVCenter, r.type);
    p.setFont(_minutesFont);
    p.setPen(theme.onSurfaceVariant);
    p.drawText(QRect(textX, top + typeH, textW, minutesH), Qt::AlignLeft | Qt::AlignVCenter, r.minutes);

    // The delete button as the style draws an auto-raised tool button.
    QStyleOptionToolButton opt;
    opt.initFrom(this);
    opt.rect = r.deleteRect;
    opt.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    opt.state |= QStyle::State_AutoRaise;
    const bool down = _pressed == int(i) && _hovered == int(i);
    if (down) opt.state |= QStyle::State_Sunken;
    else opt.state |= QStyle::State_Raised;
    if (_hovered == int(i)) opt.state |= QStyle::State_MouseOver;
    if (hasFocus() && focusedItem() == int(i)) opt.state |= QStyle::State_HasFocus;
    opt.subControls = QStyle::SC_ToolButton;
    opt.activeSubControls = down ? QStyle::SC_ToolButton : QStyle::SC_None;
    opt.features = QStyleOptionToolButton::None;
    opt.toolButtonStyle = Qt::ToolButtonIconOnly;
    opt.arrowType = Qt::NoArrow;
    opt.icon = deleteIcon;
    opt.iconSize = QSize(kDeleteIcon, kDeleteIcon);
    opt.font = font();
    style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, this);
  }
}

void SportSessionList::setHovered(int row) {
  if (row == _hovered) return;
  if (_hovered >= 0 && _hovered < int(_rows.size())) update(_rows[std::size_t(_hovered)].deleteRect);
  _hovered = row;
  if (_hovered >= 0) update(_rows[std::size_t(_hovered)].deleteRect);
}

bool SportSessionList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = deleteAt(help->pos());
    if (row < 0) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), QStringLiteral("Delete session"), this,
                         _rows[std::size_t(row)].deleteRect);
    }
    return true;
  }
  return QWidget::event(event);
}

void SportSessionList::mousePressEvent(QMouseEvent* event) {
  const int row = deleteAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || row < 0) {
    event->ignore();
    return;
  }
  _pressed = row;
  setHovered(row);
  update(_rows[std::size_t(row)].deleteRect);
  event->accept();
}

void SportSessionList::mouseMoveEvent(QMouseEvent* event) {
  const int row = deleteAt(event->position().toPoint());
  // While pressed only the pressed button shows the pointer over it, as a tool button grabbing it does.
  setHovered(_pressed >= 0 ? (row == _pressed ? row : -1) : row);
  event->setAccepted(_pressed >= 0);
}

void SportSessionList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || _pressed < 0) {
    event->ignore();
    return;
  }
  const int pressed = _pressed;
  _pressed = -1;
  const int row = deleteAt(event->position().toPoint());
  setHovered(row);
  update(_rows[std::size_t(pressed)].deleteRect);
  event->accept();
  if (row == pressed) remove(row);
}

void SportSessionList::remove(int row) {
  if (row < 0 || row >= int(_rows.size()) || !_onDelete) return;
  const SportSession session = _rows[std::size_t(row)].session;
  _onDelete(session);
}

void SportSessionList::leaveEvent(QEvent*) {
  if (_pressed < 0) setHovered(-1);
}

}  // namespace pm
