#include "main.h"

#include <QLabel>
#include <QMainWindow>

namespace pm {

void appMain(HostContext& host) {
  host.window->setWindowTitle(QStringLiteral("Pellmoor"));
  auto* page = new QLabel(QStringLiteral("Pellmoor"), host.window);
  page->setAlignment(Qt::AlignCenter);
  page->setTextFormat(Qt::PlainText);
  host.window->setCentralWidget(page);
}

}  // namespace pm
