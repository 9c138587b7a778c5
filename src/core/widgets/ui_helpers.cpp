#include "core/widgets/ui_helpers.h"

#include <QVBoxLayout>
#include <QFrame>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QPainterPath>
#include <QStyle>
#include <QVariant>

#include <numbers>

namespace pm {

QFont materialIconFont(int pixelSize) {
  QFont f(QStringLiteral("Material Icons"));
  f.setPixelSize(pixelSize);
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

QString materialGlyph(MaterialIcon icon) { return QString(QChar(char16_t(icon))); }

QPixmap materialIconPixmap(MaterialIcon icon, const QColor& color, int size, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(materialIconFont(size));
  p.setPen(color);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, materialGlyph(icon));
  return pm;
}

void IconRef::paint(QPainter& painter, const QRectF& box, const QColor& color) const {
  if (font == Font::tier) {
    paintTierGlyph(painter, box, codePoint, color);
    return;
  }
  painter.save();
  painter.setFont(materialIconFont(int(std::lround(std::min(box.width(), box.height())))));
  painter.setPen(color);
  painter.drawText(box, Qt::AlignCenter, QString(QChar(char16_t(codePoint))));
  painter.restore();
}

QPixmap IconRef::pixmap(const QColor& color, int size, qreal dpr) const {
  if (font == Font::tier) return tierGlyphPixmap(codePoint, color, size, dpr);
  return materialIconPixmap(MaterialIcon(char16_t(codePoint)), color, size, dpr);
}

void styleLabel(QLabel* label, TextStyle style, int weight, double letterSpacing, TextColor color) {
  label->setFont(AppTheme::current().font(style, weight, letterSpacing));
  const char* role = "";
  switch (color) {
    case TextColor::normal: role = ""; break;
    case TextColor::subdued: role = "subdued"; break;
    case TextColor::primary: role = "primary"; break;
    case TextColor::error: role = "error"; break;
  }
  label->setProperty("pmColor", QString::fromLatin1(role));
  repolish(label);
}

void setButtonKind(QWidget* button, const char* kind) {
  button->setProperty("pmButton", QString::fromLatin1(kind));
  repolish(button);
}

QPushButton* backArrowButton(const QString& objectName, QWidget* parent) {
  auto* back = new QPushButton(QString(QChar(char16_t(0xE5C4))), parent);  // "arrow_back"
  back->setObjectName(objectName);
  back->setToolTip(QStringLiteral("Back"));
  back->setFont(materialIconFont(22));
  setButtonKind(back, "text");
  back->setStyleSheet(QStringLiteral("font-size: 22px; padding: 0px;"));
  back->setFixedSize(40, 40);
  back->setCursor(Qt::PointingHandCursor);
  return back;
}

void repolish(QWidget* widget) {
  // A widget not polished yet reads its properties when it is: polishing it now would be done twice.
  if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

namespace {

// The category shape in a unit square.
QPainterPath baseShape(int category) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  switch (category) {
    case 0: {  // study: an open book
      QPolygonF left{{0.06, 0.24}, {0.47, 0.32}, {0.47, 0.86}, {0.06, 0.78}};
      QPolygonF right{{0.94, 0.24}, {0.53, 0.32}, {0.53, 0.86}, {0.94, 0.78}};
      path.addPolygon(left);
      path.closeSubpath();
      path.addPolygon(right);
      path.closeSubpath();
      break;
    }
    case 1: {  // sleep: a crescent
      QPainterPath outer, inner;
      outer.addEllipse(QPointF(0.48, 0.52), 0.4, 0.4);
      inner.addEllipse(QPointF(0.66, 0.38), 0.34, 0.34);
      path = outer.subtracted(inner);
      break;
    }
    case 2: {  // sport: a dumbbell
      path.addRect(0.2, 0.46, 0.6, 0.08);
      path.addRoundedRect(0.12, 0.28, 0.12, 0.44, 0.03, 0.03);
      path.addRoundedRect(0.76, 0.28, 0.12, 0.44, 0.03, 0.03);
      path.addRoundedRect(0.04, 0.37, 0.07, 0.26, 0.02, 0.02);
      path.addRoundedRect(0.89, 0.37, 0.07, 0.26, 0.02, 0.02);
      path.setFillRule(Qt::WindingFill);
      break;
    }
    default: {  // screen time: a monitor
      path.addRoundedRect(0.06, 0.16, 0.88, 0.58, 0.06, 0.06);
      path.addRect(0.14, 0.24, 0.72, 0.42);
      QPainterPath stand;
      stand.addRect(0.43, 0.74, 0.14, 0.08);
      stand.addRoundedRect(0.28, 0.82, 0.44, 0.07, 0.03, 0.03);
      path = path.united(stand);
      break;
    }
  }
  return path;
}

QPainterPath starPath(QPointF c, double outer, double inner, int points) {
  QPainterPath p;
  for (int i = 0; i < points * 2; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / points;
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    i == 0 ? p.moveTo(pt) : p.lineTo(pt);
  }
  p.closeSubpath();
  return p;
}

}  // namespace

void paintTierGlyph(QPainter& painter, const QRectF& box, char32_t codePoint, const QColor& color) {
  if (codePoint < 0xE000 || codePoint > 0xE013) return;
  const int index = int(codePoint - 0xE000);
  // Code points run study 0-4, sleep 5-9, sport 10-14, screen time 15-19.
  const int category = index / 5;
  const int tier = index % 5;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width(), box.height());
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);

  double inset = 0.0;
  if (tier >= 2) {
    inset = tier == 4 ? 0.24 : 0.21;
    QPen pen(color, 0.08);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    if (tier == 4) painter.setBrush(withAlpha(color, 0.22));
    else painter.setBrush(Qt::NoBrush);
    if (tier == 2) {
      painter.drawEllipse(QPointF(0.5, 0.5), 0.45, 0.45);
    } else if (tier == 3) {
      QPolygonF hex;
      for (int i = 0; i < 6; ++i) {
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 3;
        hex << QPointF(0.5 + 0.46 * std::cos(a), 0.5 + 0.46 * std::sin(a));
      }
      painter.drawPolygon(hex);
    } else {
      painter.drawPath(starPath({0.5, 0.52}, 0.48, 0.36, 8));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
  }
  painter.save();
  painter.translate(inset, inset);
  painter.scale(1 - 2 * inset, 1 - 2 * inset);
  painter.drawPath(baseShape(category));
  painter.restore();
  if (tier == 1 || tier == 3) {
    painter.drawPath(starPath({0.86, 0.12}, 0.13, 0.04, 4));
  }
  painter.restore();
}

QPixmap tierGlyphPixmap(char32_t codePoint, const QColor& color, int size, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintTierGlyph(p, QRectF(0, 0, size, size), codePoint, color);
  return pm;
}

QFrame* dialogSurface(QDialog* dialog, int minWidth) {
  dialog->setWindowFlag(Qt::FramelessWindowHint);
  dialog->setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* surface = new QFrame(dialog);
  surface->setObjectName(QStringLiteral("pmDialogSurface"));
  surface->setMinimumWidth(minWidth);
  outer->addWidget(surface);
  return surface;
}

}  // namespace pm
