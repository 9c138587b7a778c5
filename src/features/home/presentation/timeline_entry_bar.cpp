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

bool isHatchedBar(const TimelineEntry& e) {
  return e.category == TrackingCategory::sport || e.category == TrackingCategory::screenTime || e.isExam;
}

timeline::BarLook entryBarLook(const TimelineEntry& e, BarStyle style) {
  const QColor color = QColor::fromRgba(e.color());
  timeline::BarLook look;
  look.border = e.planned || e.isAuto ? color : withAlpha(QColor(Qt::black), 0.25);
  look.borderWidth = e.planned ? 1.5 : e.isAuto ? 1 : 0.5;
  look.hatched = isHatchedBar(e);
  if (look.hatched) {
    look.fill = withAlpha(color, 0.2);
    look.line = withAlpha(e.isExam ? themeColors().error : color, 0.7);
  } else {
    const double alpha = e.planned ? 0.25 : e.isAuto ? 0.5 : (style == BarStyle::strip ? 0.88 : 0.85);
    look.fill = withAlpha(color, alpha);
  }
  return look;
}

QPixmap stripBarPicture(const TimelineEntry& entry, QSize size, qreal dpr, bool showLabel) {
  // Bars that look alike share their picture, also with the strip of a screen opened again.
  const timeline::BarLook l = entryBarLook(entry, BarStyle::strip);
  const bool sleep = entry.category == TrackingCategory::sleep;
  const bool label = showLabel && entry.label;
  const QString shared = QStringLiteral("pm.stripbar.%1.%2.%3.%4.%5.%6.%7x%8.%9.%10.")
                             .arg(int(l.hatched))
                             .arg(l.fill.rgba())
                             .arg(l.line.rgba())
                             .arg(l.border.rgba())
                             .arg(l.borderWidth, 0, 'g', 17)
                             .arg(dpr, 0, 'g', 17)
                             .arg(size.width())
                             .arg(size.height())
                             .arg(int(sleep))
                             .arg(int(label)) +
                         (label ? *entry.label : QString());
  QPixmap picture;
  if (QPixmapCache::find(shared, &picture)) return picture;
  picture = QPixmap(size * dpr);
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  paintEntryBar(p, size, entry, BarStyle::strip, showLabel);
  p.end();
  QPixmapCache::insert(shared, picture);
  return picture;
}

void paintEntryBar(QPainter& p, QSize size, const TimelineEntry& entry, BarStyle style, bool showLabel) {
  const QRectF box(QPointF(0, 0), QSizeF(size));
  const timeline::BarLook barLook = entryBarLook(entry, style);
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

}  // namespace pm
