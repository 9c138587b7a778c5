#include "usage_tracker_handler.h"

#include "platform/method_channel.h"
#include "platform/usage_tracker_channel.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace pm;
using namespace pm::host;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QVariantMap dateArgs(const QVariant& date) {
  QVariantMap args;
  args.insert(QStringLiteral("date"), date);
  return args;
}

QVariantMap keyArgs(const QString& key) {
  QVariantMap args;
  args.insert(QStringLiteral("bundleId"), key);
  return args;
}

// The channel error's code and message, or "ok".
std::pair<QString, QString> failureOf(UsageTrackerHandler& handler, const QString& method, const QVariantMap& args) {
  try {
    runSync(handler.handle(method, args));
  } catch (const ChannelError& e) {
    return {e.code(), e.message()};
  }
  return {QStringLiteral("ok"), {}};
}

class TrackerAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = UsageTrackerHandler::dataDir();
    QDir(dir).removeRecursively();
    time.clock().setNow(QDateTime(QDate(2026, 6, 3), QTime(0, 30)));  // 00:30 local: still 3 June
  }
  void TearDown() override { QDir(dir).removeRecursively(); }
  QVariant ask(const QString& method, const QVariantMap& args) { return runSync(handler.handle(method, args)); }

  pm::test::VirtualTime time;
  UsageTrackerHandler handler{time.clock()};
  QString dir;
};

TEST_F(TrackerAnswersTest, DailyFilesAreReadAsTheyAreAndAbsentOnesAreEmpty) {
  writeFile(dir + QStringLiteral("/usage_2026-06-03.json"), R"({"Code":12,"firefox":30.5})");
  writeFile(dir + QStringLiteral("/segments_2026-06-03.json"), R"([["Code",1.5,2],["firefox",3,4.25]])");
  writeFile(dir + QStringLiteral("/activity_2026-06-02.json"), R"([[1,2.5]])");

  // A null date is this host's local date.
  const QVariantMap usage = ask(QStringLiteral("getUsage"), dateArgs(QVariant())).toMap();
  EXPECT_EQ(usage.value(QStringLiteral("Code")).toDouble(), 12.0);
  EXPECT_EQ(usage.value(QStringLiteral("firefox")).toDouble(), 30.5);
  const QVariantList segments = ask(QStringLiteral("getSegments"), {}).toList();
  ASSERT_EQ(segments.size(), 2);
  EXPECT_EQ(segments[1].toList(), (QVariantList{QStringLiteral("firefox"), 3, 4.25}));
  const QVariantList activity = ask(QStringLiteral("getActivity"), dateArgs(QStringLiteral("2026-06-02"))).toList();
  ASSERT_EQ(activity.size(), 1);
  EXPECT_EQ(activity[0].toList().at(1).toDouble(), 2.5);

  // Absent files.
  EXPECT_EQ(ask(QStringLiteral("getUsage"), dateArgs(QStringLiteral("2026-06-01"))), QVariant(QVariantMap{}));
  EXPECT_EQ(ask(QStringLiteral("getSegments"), dateArgs(QStringLiteral("2026-06-02"))), QVariant(QVariantList{}));
  EXPECT_EQ(ask(QStringLiteral("getActivity"), dateArgs(QVariant())), QVariant(QVariantList{}));
}

TEST_F(TrackerAnswersTest, TheAppsClientReadsTheFilesThroughTheHandler) {
  writeFile(dir + QStringLiteral("/usage_2026-06-03.json"), R"({"Code":12,"firefox":30.5,"odd":"x"})");
  writeFile(dir + QStringLiteral("/segments_2026-06-02.json"), R"([["Code",1,2.5],["bad",1],["firefox",3,4]])");
  writeFile(dir + QStringLiteral("/activity_2026-06-02.json"), R"([[1,2],[3,4.5]])");
  writeFile(dir + QStringLiteral("/segments_2026-06-01.json"), R"({"not":"rows"})");
  MethodChannel::setHandler(kUsageTrackerChannel, [this](const QString& method, const QVariant& args) {
    return handler.handle(method, args);
  });
  pm::test::LogCapture logs;
  EXPECT_EQ(runSync(UsageTrackerChannel::getUsage()),
            (QMap<QString, double>{{QStringLiteral("Code"), 12.0}, {QStringLiteral("firefox"), 30.5}}));
  EXPECT_EQ(runSync(UsageTrackerChannel::getSegments(QStringLiteral("2026-06-02"))),
            (QList<UsageSegment>{{QStringLiteral("Code"), 1, 2.5}, {QStringLiteral("firefox"), 3, 4}}));
  EXPECT_EQ(runSync(UsageTrackerChannel::getActivity(QStringLiteral("2026-06-02"))),
            (QList<ActivitySpan>{{1, 2}, {3, 4.5}}));
  EXPECT_TRUE(logs.lines().isEmpty());
  EXPECT_TRUE(runSync(UsageTrackerChannel::getSegments(QStringLiteral("2026-06-01"))).isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("[usage] getSegments error: bad_file: Cannot parse segments_2026-06-01.json")));
  MethodChannel::setHandler(kUsageTrackerChannel, {});
}

TEST_F(TrackerAnswersTest, UnparsableFilesAreChannelErrorsNamingThem) {
  writeFile(dir + QStringLiteral("/segments_2026-06-03.json"), R"([["Code",1,)");
  writeFile(dir + QStringLiteral("/usage_2026-06-03.json"), R"([1,2])");  // an array where an object belongs
  writeFile(dir + QStringLiteral("/activity_2026-06-03.json"), R"({"a":1})");
  const auto segments = failureOf(handler, QStringLiteral("getSegments"), dateArgs(QStringLiteral("2026-06-03")));
  EXPECT_EQ(segments.first, QStringLiteral("bad_file"));
  EXPECT_TRUE(segments.second.contains(QStringLiteral("segments_2026-06-03.json")));
  EXPECT_EQ(failureOf(handler, QStringLiteral("getUsage"), {}).first, QStringLiteral("bad_file"));
  EXPECT_EQ(failureOf(handler, QStringLiteral("getActivity"), {}).first, QStringLiteral("bad_file"));
}

TEST_F(TrackerAnswersTest, OnlyARealDayKeyIsTaken) {
  // A file beside the data folder that a path built from the key could reach.
  writeFile(QFileInfo(dir).absolutePath() + QStringLiteral("/segments_x.json"), "[]");
  const QList<QVariant> bad = {QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("2025/01/01"),
                               QStringLiteral("2025-13-01"), QStringLiteral("2025-02-30"), QStringLiteral(""),
                               QStringLiteral("2025-1-01"), QStringLiteral(" 2025-01-01"),
                               QStringLiteral("2025-01-01/../../segments_x"),
                               QString::fromUtf8("２０２５-01-01"), QVariant(20250101)};
  for (const QVariant& key : bad) {
    for (const char* method : {"getUsage", "getSegments", "getActivity"}) {
      SCOPED_TRACE(key.toString().toStdString() + " " + method);
      EXPECT_EQ(failureOf(handler, QString::fromLatin1(method), dateArgs(key)).first, QStringLiteral("bad_args"));
    }
  }
  EXPECT_EQ(failureOf(handler, QStringLiteral("getSegments"), dateArgs(QStringLiteral("2024-02-29"))).first,
            QStringLiteral("ok"));
}

// Two data folders, the first taking precedence, as XDG_DATA_HOME before XDG_DATA_DIRS.
class DesktopEntriesTest : public TrackerAnswersTest {
 protected:
  void SetUp() override {
    TrackerAnswersTest::SetUp();
    root = pm::test::tempRoot() + QStringLiteral("/xdg-fixture");
    QDir(root).removeRecursively();
    const QString home = root + QStringLiteral("/home");
    const QString system = root + QStringLiteral("/system");
    writeFile(home + QStringLiteral("/applications/code.desktop"),
              "[Desktop Entry]\nType=Application\nName=Visual\\sCode\nName[de]=Code DE\n"
              "StartupWMClass=Code\nIcon=pellmoor-fixture-code\n"
              "[Desktop Action new]\nName=New Window\n");
    writeFile(system + QStringLiteral("/applications/code.desktop"),
              "[Desktop Entry]\nType=Application\nName=Hidden by the first folder\n");
    writeFile(system + QStringLiteral("/applications/org.example.Viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=Viewer\nIcon=" + (root + "/big.png").toUtf8() + "\n");
    writeFile(system + QStringLiteral("/applications/kde/tool.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tool\n");
    writeFile(system + QStringLiteral("/applications/gone.desktop"),
              "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    writeFile(system + QStringLiteral("/applications/link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\n");
    QImage small(48, 48, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QDir().mkpath(system + QStringLiteral("/icons/hicolor/48x48/apps"));
    ASSERT_TRUE(small.save(system + QStringLiteral("/icons/hicolor/48x48/apps/pellmoor-fixture-code.png")));
    QImage big(128, 96, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(root + QStringLiteral("/big.png")));
    handler.setApplicationDataDirs({home, system});
  }
  QString root;
};

TEST_F(DesktopEntriesTest, NamesComeFromTheEntryOfTheWindowClassElseTheFileId) {
  const std::vector<std::pair<QString, QVariant>> cases = {
      {QStringLiteral("Code"), QStringLiteral("Visual Code")},
      {QStringLiteral("code"), QStringLiteral("Visual Code")},
      {QStringLiteral("ORG.EXAMPLE.VIEWER"), QStringLiteral("Viewer")},
      {QStringLiteral("kde-tool"), QStringLiteral("Tool")},
      {QStringLiteral("gone"), QVariant()},
      {QStringLiteral("link"), QVariant()},
      {QStringLiteral("firefox#example.com"), QVariant()},
      {QStringLiteral("no-such-app"), QVariant()},
      {QStringLiteral("../applications/code"), QVariant()},
  };
  for (const auto& [key, expected] : cases) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(ask(QStringLiteral("getAppName"), keyArgs(key)), expected);
  }
}

TEST_F(DesktopEntriesTest, IconsArePngsOfAtMost64Pixels) {
  QImage code;
  ASSERT_TRUE(code.loadFromData(ask(QStringLiteral("getAppIcon"), keyArgs(QStringLiteral("Code"))).toByteArray(), "PNG"));
  EXPECT_EQ(code.size(), QSize(48, 48));
  QImage viewer;
  ASSERT_TRUE(viewer.loadFromData(
      ask(QStringLiteral("getAppIcon"), keyArgs(QStringLiteral("org.example.Viewer"))).toByteArray(), "PNG"));
  EXPECT_EQ(viewer.size(), QSize(64, 48));
  EXPECT_EQ(ask(QStringLiteral("getAppIcon"), keyArgs(QStringLiteral("kde-tool"))), QVariant());  // no Icon
  EXPECT_EQ(ask(QStringLiteral("getAppIcon"), keyArgs(QStringLiteral("Code#example.com"))), QVariant());

  // Indexed once per run: an entry added later is not seen.
  writeFile(root + QStringLiteral("/home/applications/late.desktop"), "[Desktop Entry]\nType=Application\nName=Late\n");
  EXPECT_EQ(ask(QStringLiteral("getAppName"), keyArgs(QStringLiteral("late"))), QVariant());
}

}  // namespace
