#include "core/utils/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pm {
namespace {

TEST(LogFile, IsPrivateToTheUser) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/state/pellmoor");
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther);
  const QString path = folder + QStringLiteral("/pellmoor.log");
  ASSERT_TRUE(setLogFile(path));
  logLine(QStringLiteral("[test] a line"));
  const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                      QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
  EXPECT_FALSE(QFile::permissions(path) & others);
  EXPECT_FALSE(QFile::permissions(folder) & others);
  setLogFile({});
}

}  // namespace
}  // namespace pm
