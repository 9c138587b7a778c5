#include "core/widgets/error_widgets.h"

#include "core/widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {
namespace {

QLabel* errorIcon(int size, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setPixmap(materialIconPixmap(MaterialIcon::errorOutline, QColor::fromRgba(kErrorRed), size,
                                     parent->devicePixelRatioF()));
  icon->setFixedSize(size, size);
  return icon;
}

}  // namespace

AppErrorWidget::AppErrorWidget(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("pmAppError"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 24, 24, 24);
  col->addStretch(1);
  col->addWidget(errorIcon(48, this), 0, Qt::AlignHCenter);
  col->addSpacing(12);
  auto* text = new QLabel(message, this);
  text->setObjectName(QStringLiteral("pmErrorMessage"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignHCenter);
  styleLabel(text, TextStyle::bodyMedium);
  col->addWidget(text);
  col->addSpacing(16);
  _retry = new QPushButton(QStringLiteral("Retry"), this);
  _retry->setObjectName(QStringLiteral("pmRetry"));
  _retry->setCursor(Qt::PointingHandCursor);
  col->addWidget(_retry, 0, Qt::AlignHCenter);
  col->addStretch(1);
  connect(_retry, &QPushButton::clicked, this, [this, onRetry] {
    Q_EMIT retry();
    if (onRetry) onRetry();
  });
}

InlineErrorWidget::InlineErrorWidget(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("pmInlineError"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  row->addWidget(errorIcon(18, this), 0, Qt::AlignVCenter);
  auto* text = new QLabel(message, this);
  text->setObjectName(QStringLiteral("pmErrorMessage"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  styleLabel(text, TextStyle::bodySmall);
  row->addWidget(text, 1);
  _retry = new QPushButton(QStringLiteral("Retry"), this);
  _retry->setObjectName(QStringLiteral("pmRetry"));
  setButtonKind(_retry, "text");
  _retry->setCursor(Qt::PointingHandCursor);
  row->addWidget(_retry, 0, Qt::AlignVCenter);
  connect(_retry, &QPushButton::clicked, this, [this, onRetry] {
    Q_EMIT retry();
    if (onRetry) onRetry();
  });
}

}  // namespace pm
