#include "features/home/presentation/timeline_entry_bar.h"

#include "core/extensions/seconds_format.h"
#include "core/theme/app_theme.h"
#include "core/widgets/info_overlay.h"
#include "core/widgets/ui_helpers.h"
#include "features/home/presentation/timeline_bar_paint.h"
#include "features/home/presentation/timeline_geometry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QVBoxLayout>

namespace pm {

namespace {

QFont pixelFont(int size, int weight = QFont::Normal) {
  QFont f = AppTheme::current().font(TextStyle::bodySmall, weight, 0);
  f.setPixelSize(size);
  return f;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Right-clicks stand for a long press, which a mouse has no other natural way to make.
class RightClickAsLongPress : public QObject {
 public:
  RightClickAsLongPress(InfoOverlay* overlay, std::function<void()> action)
      : QObject(overlay), _overlay(overlay), _action(std::move(action)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton) return false;
    if (_action)
      _action();
    else
      _overlay->showBubble(true);
    return true;
  }

 private:
  InfoOverlay* _overlay;
  std::function<void()> _action;
};

}  // namespace

QWidget* TimelineEntryBubble(const TimelineEntry& e, QColor color) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("timelineEntryBubble"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  auto* icon = new QLabel(box);
  icon->setPixmap(IconRef::of(TrackingCategoryX::icon(e.category)).pixmap(color, 12, box->devicePixelRatioF()));
  row->addWidget(icon);
  auto* name = plainLabel(TrackingCategoryX::label(e.category), box);
  styleLabel(name, TextStyle::labelSmall, QFont::DemiBold);
  row->addWidget(name);
  if (e.planned || e.isAuto) {
    auto* kind = plainLabel(e.planned ? QStringLiteral("· planned") : QStringLiteral("· auto"), box);
    styleLabel(kind, TextStyle::labelSmall, -1, kDefaultSpacing, TextColor::subdued);
    QFont f = kind->font();
    f.setItalic(true);
    kind->setFont(f);
    row->addSpacing(4 - row->spacing());
    row->addWidget(kind);
  }
  row->addStretch(1);
  column->addLayout(row);

  if (e.label) {
    auto* label = plainLabel(*e.label, box);
    styleLabel(label, TextStyle::bodySmall);
    label->setMaximumWidth(220);
    label->setWordWrap(true);
    column->addWidget(label);
  }
  const QString times = e.start.toLocalTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(" – ") +
                        e.end.toLocalTime().toString(QStringLiteral("HH:mm"));
  auto* span = plainLabel(times, box);
  styleLabel(span, TextStyle::bodySmall);
  column->addWidget(span);
  auto* duration = plainLabel(SecondsFormat::toHourMin(e.start.secsTo(e.end) / 60), box);
  duration->setFont(AppTheme::current().font(TextStyle::bodySmall, QFont::Bold));
  duration->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
  column->addWidget(duration);
  return box;
}

EntryBarContent::EntryBarContent(TimelineEntry entry, BarStyle style, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _style(style) {
  setObjectName(QStringLiteral("timelineBar"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void EntryBarContent::setShowLabel(bool show) {
  if (show == _showLabel) return;
  _showLabel = show;
  update();
}

bool EntryBarContent::isHatched(const TimelineEntry& e) {
  return e.category == TrackingCategory::sport || e.category == TrackingCategory::screenTime || e.isExam;
}

timeline::BarLook EntryBarContent::look(const TimelineEntry& e, BarStyle style) {
  const QColor color = QColor::fromRgba(e.color());
  timeline::BarLook look;
  look.border = e.planned || e.isAuto ? color : withAlpha(QColor(Qt::black), 0.25);
  look.borderWidth = e.planned ? 1.5 : e.isAuto ? 1 : 0.5;
  look.hatched = isHatched(e);
  if (look.hatched) {
    look.fill = withAlpha(color, 0.2);
    look.line = withAlpha(e.isExam ? themeColors().error : color, 0.7);
  } else {
    const double alpha = e.planned ? 0.25 : e.isAuto ? 0.5 : (style == BarStyle::strip ? 0.88 : 0.85);
    look.fill = withAlpha(color, alpha);
  }
  return look;
}

void EntryBarContent::paintEvent(QPaintEvent*) {
  if (_style == BarStyle::strip) {
    // The strip's bars keep their look between pans and zooms of other bars, and the home screen's
    // repaints would otherwise lay their labels out again: the picture is kept until it changes.
    const StripPictureKey key{size(), devicePixelRatioF(), _showLabel, themeColors().error.rgba()};
    if (!(key == _stripKey)) {
      _stripKey = key;
      // Bars that look alike share their picture, also with the strip of a screen opened again.
      const timeline::BarLook l = look(_entry, _style);
      const bool sleep = _entry.category == TrackingCategory::sleep;
      const QString shared = QStringLiteral("pm.stripbar.%1.%2.%3.%4.%5.%6.%7x%8.%9.%10.")
                                 .arg(int(l.hatched))
                                 .arg(l.fill.rgba())
                                 .arg(l.line.rgba())
                                 .arg(l.border.rgba())
                                 .arg(l.borderWidth, 0, 'g', 17)
                                 .arg(key.dpr, 0, 'g', 17)
                                 .arg(key.size.width())
                                 .arg(key.size.height())
                                 .arg(int(sleep))
                                 .arg(int(key.label && _entry.label)) +
                             (key.label && _entry.label ? *_entry.label : QString());
      if (!QPixmapCache::find(shared, &_stripPicture)) {
        const qreal dpr = devicePixelRatioF();
        _stripPicture = QPixmap(size() * dpr);
        _stripPicture.setDevicePixelRatio(dpr);
        _stripPicture.fill(Qt::transparent);
        QPainter p(&_stripPicture);
        paintBar(p);
        p.end();
        QPixmapCache::insert(shared, _stripPicture);
      }
    }
    QPainter(this).drawPixmap(0, 0, _stripPicture);
    return;
  }
  QPainter p(this);
  paintBar(p);
}

void EntryBarContent::paintBar(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  paintEntryBar(p, size(), _entry, _style, _showLabel);
}

void paintEntryBar(QPainter& p, QSize size, const TimelineEntry& entry, BarStyle style, bool showLabel) {
  const QRectF box(QPointF(0, 0), QSizeF(size));
  const timeline::BarLook barLook = EntryBarContent::look(entry, style);
  // The week view repaints hundreds of bars on every zoom step; the strip draws its few into their pictures.
  if (style != BarStyle::week || !timeline::paintBarBoxFromSlices(p, size, barLook))
    timeline::paintBarBox(p, box, barLook);

  p.setPen(Qt::white);
  if (showLabel && entry.label) {
    p.setFont(pixelFont(9, QFont::DemiBold));
    const QRectF text = box.adjusted(5, 0, -5, 0);
    const QString elided = p.fontMetrics().elidedText(*entry.label, Qt::ElideRight, int(text.width()));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
  } else if (entry.category == TrackingCategory::sleep) {
    QFont f = pixelFont(style == BarStyle::strip ? 9 : 8, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("zzz"));
  }
}

InfoOverlay* makeEntryBar(const TimelineEntry& entry, BarStyle style, std::function<void()> onLongPress,
                          QWidget* parent) {
  auto* content = new EntryBarContent(entry, style);
  const QColor color = QColor::fromRgba(entry.color());
  InfoOverlay::Options options;
  options.enabled = true;
  options.tapToToggle = true;
  options.preferBelow = false;
  options.onLongPress = onLongPress;
  auto* overlay = new InfoOverlay(content, [entry, color] { return TimelineEntryBubble(entry, color); }, options, parent);
  content->installEventFilter(new RightClickAsLongPress(overlay, std::move(onLongPress)));
  return overlay;
}

}  // namespace pm
