#include "support/test_env.h"

#include <gmock/gmock.h>
#include <QApplication>

int main(int argc, char** argv) {
  pm::test::isolateXdgDirs();
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("pellmoor-test"));
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
