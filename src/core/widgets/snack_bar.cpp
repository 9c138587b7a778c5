#include "core/widgets/snack_bar.h"

#include "core/theme/app_theme.h"

#include <QLabel>
#include <QPointer>

namespace pm {

QWidget* showSnackBar(QWidget* anchor, const QString& text, Millis duration) {
  QWidget* host = anchor ? anchor->window() : nullptr;
  if (!host) return nullptr;
  auto* bar = new QLabel(text, host);
  bar->setObjectName(QStringLiteral("snackBar"));
  bar->setTextFormat(Qt::PlainText);
  bar->setWordWrap(true);
  bar->setContentsMargins(16, 12, 16, 12);
  // Floating, on the inverse surface.
  const ThemeColors& colors = themeColors();
  bar->setStyleSheet(QStringLiteral("QLabel#snackBar { background: %1; color: %2; border-radius: 8px; }")
                         .arg(colors.inverseSurface.name(QColor::HexArgb), colors.onInverseSurface.name(QColor::HexArgb)));
  const int width = qMin(host->width() - 32, 560);
  bar->setFixedWidth(qMax(width, 120));
  bar->adjustSize();
  bar->move((host->width() - bar->width()) / 2, host->height() - bar->height() - 16);
  bar->show();
  bar->raise();
  QPointer<QLabel> target = bar;
  auto timer = std::shared_ptr<Timer>(appClock().singleShot(duration, [target] {
    if (target) target->deleteLater();
  }));
  // The timer lives as long as the message.
  QObject::connect(bar, &QObject::destroyed, [timer] { timer->cancel(); });
  return bar;
}

}  // namespace pm
