#include "support/test_env.h"

#include <gmock/gmock.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
  pm::test::isolateXdgDirs();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("pellmoor-test"));
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
