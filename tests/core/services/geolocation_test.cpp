// The location source is a module the app loads on the first question about location.
#include "core/services/geolocation.h"
#include "core/utils/error.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pm::test {
namespace {

using namespace std::chrono_literals;

TEST(GeolocationModule, TheBuiltModuleLoadsAtTheFirstQuestion) {
  LogCapture log;
  auto geo = makeQtGeolocation();
  // As Qt's source answers here: no location source on this machine, or one that answers.
  const LocationPermission answer = runSync(geo->checkPermission());
  EXPECT_TRUE(answer == LocationPermission::deniedForever || answer == LocationPermission::whileInUse);
  EXPECT_FALSE(log.contains(QStringLiteral("[geolocation]"))) << log.lines().join('\n').toStdString();
}

TEST(GeolocationModule, WithoutAModuleLocationIsRefusedForGoodAndTheLogSaysWhy) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("pellmoor-geolocation.so"));
  const QString notALibrary = dir.filePath(QStringLiteral("not-a-library.so"));
  QFile file(notALibrary);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("text");
  file.close();

  struct Case {
    QStringList paths;
    QString logged;  // empty: the module loaded
  };
  const std::vector<Case> cases{
      {{missing}, QStringLiteral("[geolocation] no location module found")},
      {{}, QStringLiteral("[geolocation] no location module found")},
      {{notALibrary}, QStringLiteral("[geolocation] the location module did not load: ")},
      // a file that does not load gives way to the next
      {{missing, notALibrary, geolocationModulePaths().constLast()}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths.join(' ').toStdString());
    LogCapture log;
    auto geo = makeQtGeolocation(c.paths);
    const LocationPermission answer = runSync(geo->requestPermission());
    if (c.logged.isEmpty()) {
      EXPECT_FALSE(log.contains(QStringLiteral("[geolocation]")));
      continue;
    }
    EXPECT_EQ(answer, LocationPermission::deniedForever);
    EXPECT_EQ(runSync(geo->checkPermission()), LocationPermission::deniedForever);
    EXPECT_THROW(runSync(geo->currentPosition(1s)), Error);
    ASSERT_EQ(log.lines().size(), 1);  // looked for once
    EXPECT_TRUE(log.lines().front().startsWith(c.logged)) << log.lines().front().toStdString();
  }
}

}  // namespace
}  // namespace pm::test
