#include "features/settings/presentation/export_file_dialog.h"

#include "core/widgets/modal_result.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace pm {

Task<std::optional<QString>> ExportFileDialog::choose(QString startDirectory, QString suggestedName) {
  const auto opener = [&](ModalResult<QString>::Done done) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Export my data"));
    dialog->setObjectName(QStringLiteral("exportFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
    if (!startDirectory.isEmpty()) dialog->setDirectory(startDirectory);
    dialog->selectFile(suggestedName);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
      const QStringList files = dialog->selectedFiles();
      if (result == QDialog::Accepted && !files.isEmpty()) done(files.first());
      else done(std::nullopt);
    });
    dialog->open();
  };
  ModalResult<QString> modal(opener);
  co_return co_await std::move(modal);
}

}  // namespace pm
