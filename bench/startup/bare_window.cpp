// The yardstick of the start-up benchmark: an empty Qt Widgets main window of the app's size, built like
// pellmoor and ended after its first frame the same way.
#include "first_frame.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("pellmoor-bare-window"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Pellmoor"));
  window.resize(1100, 760);
  window.setCentralWidget(new QWidget);
  pm::host::exitAfterFirstFrameIfAsked(window);
  window.show();
  return QApplication::exec();
}
