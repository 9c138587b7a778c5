#include "tray_icons.h"

#include <QPainter>
#include <QPixmap>

namespace pm::host {

QIcon trayIcon(bool running) {
  QIcon icon;
  for (const int size : {16, 22, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent(0x4f, 0x6b, 0xed);
    const qreal pen = std::max(1.5, size / 10.0);
    const QRectF face = QRectF(0, 0, size, size).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(accent, pen));
    painter.setBrush(running ? QBrush(accent) : QBrush(Qt::white));
    painter.drawEllipse(face);
    const QPointF centre = face.center();
    painter.setPen(QPen(running ? Qt::white : accent, pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, centre - QPointF(0, face.height() * 0.32));
    painter.drawLine(centre, centre + QPointF(face.width() * 0.24, 0));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace pm::host
