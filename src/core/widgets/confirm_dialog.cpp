#include "core/widgets/confirm_dialog.h"

#include "core/widgets/modal_result.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace pm {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

Task<bool> askConfirm(QWidget* context, ConfirmDialogContent content) {
  QPointer<QWidget> anchor = context;
  const auto opener = [&](ModalResult<bool>::Done done) {
    if (!anchor) {
      done(false);
      return;
    }
    auto* dialog = new QDialog(anchor->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(content.dialogName);
    dialog->setWindowTitle(content.title);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 24, 24, 16);
    col->setSpacing(16);
    if (content.icon) {
      auto* icon = new QLabel(dialog);
      icon->setObjectName(QStringLiteral("dialogIcon"));
      icon->setPixmap(content.icon->pixmap(content.iconColor, 32, dialog->devicePixelRatioF()));
      icon->setAlignment(Qt::AlignCenter);
      col->addWidget(icon);
    }
    auto* heading = plainLabel(content.title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    styleLabel(heading, TextStyle::headlineSmall);
    if (content.icon) heading->setAlignment(Qt::AlignCenter);
    col->addWidget(heading);
    auto* body = plainLabel(content.text, dialog);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    body->setMinimumWidth(320);
    styleLabel(body, TextStyle::bodyMedium, -1, kDefaultSpacing, TextColor::subdued);
    col->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(content.noName);
    setButtonKind(cancel, "text");
    auto* yes = new QPushButton(content.yesText, dialog);
    yes->setObjectName(content.yesName);
    setButtonKind(yes, content.yesKind);
    if (!content.yesStyle.isEmpty()) yes->setStyleSheet(content.yesStyle);
    // Return never picks the affirmative button on its own.
    for (QPushButton* b : {cancel, yes}) {
      b->setAutoDefault(false);
      b->setDefault(false);
    }
    row->addWidget(cancel);
    row->addWidget(yes);
    col->addLayout(row);
    auto yesPressed = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog, yesPressed] {
      *yesPressed = true;
      dialog->accept();
    });
    // Only the affirmative button answers yes; closing any other way is no.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, yesPressed](int) { done(*yesPressed); });
    dialog->adjustSize();
    QWidget* win = anchor->window();
    dialog->move(win->mapToGlobal(win->rect().center()) - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->open();
  };
  // Named, not written inside the co_await: GCC 12 miscompiles that form.
  ModalResult<bool> modal(opener);
  const std::optional<bool> answer = co_await std::move(modal);
  co_return answer.value_or(false);
}

}  // namespace pm
