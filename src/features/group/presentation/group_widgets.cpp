#include "features/group/presentation/group_widgets.h"

#include "core/widgets/ui_helpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pm {

QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent, int weight) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(AppTheme::current().font(style, weight));
  l->setText(text);
  return l;
}

void setLabelColor(QLabel* label, const QColor& color) {
  // The app's style sheet styles every label, so a palette colour would not show.
  label->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); }")
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue())
                           .arg(color.alpha()));
}

GroupSpinner::GroupSpinner(int size, QColor color, QWidget* parent) : QWidget(parent), _color(color) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("busySpinner"));
}

void GroupSpinner::showEvent(QShowEvent*) {
  _ticker = appClock().periodic(Millis(50), [this] {
    _angle = (_angle + 18) % 360;
    update();
  });
}

void GroupSpinner::hideEvent(QHideEvent*) { _ticker.reset(); }

void GroupSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(_color, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), -_angle * 16, 270 * 16);
}

GroupConfirmDialog::GroupConfirmDialog(const QString& title, const QString& content, const QString& action,
                                       QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("groupConfirmDialog"));
  setWindowTitle(title);
  QFrame* surface = dialogSurface(this, 320);
  surface->setMaximumWidth(440);
  auto* col = new QVBoxLayout(surface);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(16);
  auto* t = plainLabel(title, TextStyle::headlineSmall, surface);
  t->setObjectName(QStringLiteral("confirmTitle"));
  col->addWidget(t);
  auto* c = plainLabel(content, TextStyle::bodyMedium, surface);
  c->setObjectName(QStringLiteral("confirmContent"));
  c->setWordWrap(true);
  setLabelColor(c, themeColors().onSurfaceVariant);
  col->addWidget(c);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  _cancel = new QPushButton(QStringLiteral("Cancel"), surface);
  _cancel->setObjectName(QStringLiteral("confirmCancel"));
  setButtonKind(_cancel, "text");
  _accept = new QPushButton(action, surface);
  _accept->setObjectName(QStringLiteral("confirmAccept"));
  setButtonKind(_accept, "filled");
  const ThemeColors& colors = themeColors();
  _accept->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                             .arg(colors.error.name(), colors.onError.name()));
  actions->addWidget(_cancel);
  actions->addWidget(_accept);
  col->addLayout(actions);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_accept, &QPushButton::clicked, this, &QDialog::accept);
}

GroupConfirmDialog* openGroupConfirm(QWidget* over, const QString& title, const QString& content,
                                     const QString& action, std::function<void(bool)> done) {
  auto* dialog = new GroupConfirmDialog(title, content, action, over->window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [done](int result) { done(result == QDialog::Accepted); });
  dialog->adjustSize();
  const QPoint centre = over->window()->mapToGlobal(over->window()->rect().center());
  dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
  dialog->open();
  return dialog;
}

}  // namespace pm
