#include "core/widgets/empty_state.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

IconCircle::IconCircle(MaterialIcon icon, QWidget* parent) : QWidget(parent), _icon(icon) { setFixedSize(72, 72); }

void IconCircle::paintEvent(QPaintEvent*) {
  const ThemeColors& c = themeColors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c.surfaceContainerHigh);
  p.drawEllipse(rect());
  p.setFont(materialIconFont(32));
  p.setPen(c.onSurfaceVariant);
  p.drawText(rect(), Qt::AlignCenter, materialGlyph(_icon));
}

EmptyState::EmptyState(Options o, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pmEmptyState"));
  auto* col = new QVBoxLayout(this);
  auto* message = new QLabel(o.message, this);
  message->setObjectName(QStringLiteral("pmEmptyMessage"));
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  if (o.compact) {
    col->setContentsMargins(0, 0, 0, 0);
    styleLabel(message, TextStyle::bodySmall, -1, kDefaultSpacing, TextColor::subdued);
    col->addWidget(message);
    return;
  }
  col->setContentsMargins(24, 24, 24, 24);
  col->setSpacing(0);
  col->addStretch(1);
  col->addWidget(new IconCircle(o.icon, this), 0, Qt::AlignHCenter);
  col->addSpacing(16);
  auto* title = new QLabel(o.title, this);
  title->setObjectName(QStringLiteral("pmEmptyTitle"));
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignHCenter);
  title->setWordWrap(true);
  styleLabel(title, TextStyle::titleMedium, QFont::Bold, -0.2);
  col->addWidget(title);
  col->addSpacing(6);
  message->setAlignment(Qt::AlignHCenter);
  styleLabel(message, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
  col->addWidget(message);
  if (o.onAction && o.actionLabel) {
    col->addSpacing(20);
    _action = new QPushButton(*o.actionLabel, this);
    _action->setObjectName(QStringLiteral("pmEmptyAction"));
    setButtonKind(_action, "filled");
    _action->setIcon(materialIconPixmap(MaterialIcon::add, themeColors().onPrimary, 18, devicePixelRatioF()));
    _action->setCursor(Qt::PointingHandCursor);
    connect(_action, &QPushButton::clicked, this, [cb = o.onAction] { cb(); });
    col->addWidget(_action, 0, Qt::AlignHCenter);
  }
  col->addStretch(1);
}

}  // namespace pm
