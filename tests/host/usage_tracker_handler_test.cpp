#include "usage_tracker_handler.h"

#include "platform/method_channel.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pm;
using namespace pm::host;

namespace {

// Holds the tracker's lock from a child process (a lock of this process's own would not count the same).
class LockHolder {
 public:
  explicit LockHolder(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    _pid = ::fork();
    if (_pid == 0) {
      // Only async-signal-safe calls in the child of a threaded process.
      ::close(ready[0]);
      ::close(release[1]);  // else the parent's close would never reach the read below
      const int fd = ::open(file.constData(), O_RDWR | O_CREAT, 0600);
      const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
      [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
      char byte;
      n = ::read(release[0], &byte, 1);  // returns when the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    _release = release[1];
    char ok = '0';
    _locked = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
  }
  ~LockHolder() { stop(); }
  bool locked() const { return _locked; }
  void stop() {
    if (_pid <= 0) return;
    ::close(_release);
    ::waitpid(_pid, nullptr, 0);
    _pid = -1;
  }

 private:
  pid_t _pid = -1;
  int _release = -1;
  bool _locked = false;
};

QString errorCode(UsageTrackerHandler& handler, const QString& method) {
  try {
    runSync(handler.handle(method, QVariantMap{}));
  } catch (const ChannelError& error) {
    return error.code();
  }
  return {};
}

class UsageTrackerHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(UsageTrackerHandler::dataDir()).removeRecursively();
  }
  void TearDown() override {
    // Stop every stand-in tracker started by setup (they are detached, not our children).
    QFile starts(UsageTrackerHandler::dataDir() + QStringLiteral("/fake_starts"));
    if (starts.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : starts.readAll().split('\n')) {
        bool ok = false;
        const int pid = line.toInt(&ok);
        if (ok && pid > 0) ::kill(pid, SIGTERM);
      }
    }
  }
  static int fakeStarts() {
    QFile starts(UsageTrackerHandler::dataDir() + QStringLiteral("/fake_starts"));
    if (!starts.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(starts.readAll().count('\n'));
  }
};

}  // namespace

TEST_F(UsageTrackerHandlerTest, DataFolderIsTheTrackers) {
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", "/data/home/");
  EXPECT_EQ(UsageTrackerHandler::lockPath(), QStringLiteral("/data/home/com.velmont.larchwell/usage/tracker.lock"));
  qputenv("XDG_DATA_HOME", "relative/dir");  // ignored, as the tracker ignores it
  EXPECT_EQ(UsageTrackerHandler::dataDir(), QDir::homePath() + QStringLiteral("/.local/share/com.velmont.larchwell/usage"));
  qputenv("XDG_DATA_HOME", saved);
}

TEST_F(UsageTrackerHandlerTest, IsRunningWhileAnotherProcessHoldsTheLock) {
  UsageTrackerHandler handler;
  const auto isRunning = [&] { return runSync(handler.handle(QStringLiteral("isRunning"), {})).toBool(); };

  EXPECT_FALSE(isRunning());  // no folder, no lock file
  EXPECT_FALSE(QFile::exists(UsageTrackerHandler::lockPath()));  // the probe creates nothing

  QDir().mkpath(UsageTrackerHandler::dataDir());
  {
    LockHolder holder(UsageTrackerHandler::lockPath());
    ASSERT_TRUE(holder.locked());
    EXPECT_TRUE(isRunning());
    EXPECT_TRUE(isRunning());  // the probe itself leaves the lock alone
    holder.stop();
    EXPECT_FALSE(isRunning());  // the file stays after the tracker quits; its lock does not
  }
  EXPECT_TRUE(QFile::exists(UsageTrackerHandler::lockPath()));
  EXPECT_FALSE(isRunning());
}

TEST_F(UsageTrackerHandlerTest, SetupStartsTheTrackerOnceAndAnswersTrue) {
  UsageTrackerHandler handler;  // the real clock: a real program is started
  handler.setTrackerProgram(QStringLiteral(HOST_FAKE_TRACKER_PATH));
  handler.setStartWait(Millis(30000));  // a bound, not a pause: a loaded machine starts programs slowly

  EXPECT_EQ(runSync(handler.handle(QStringLiteral("setup"), {})), QVariant(true));
  EXPECT_TRUE(handler.trackerRunning());
  EXPECT_EQ(fakeStarts(), 1);

  // Running already: nothing more is started.
  EXPECT_EQ(runSync(handler.handle(QStringLiteral("setup"), {})), QVariant(true));
  EXPECT_EQ(fakeStarts(), 1);
}

TEST_F(UsageTrackerHandlerTest, TheStartedTrackerWritesToItsOwnLog) {
  // Not to the app's output: a pipe reading the app would otherwise stay open after the app quits.
  const QString log = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/pellmoor/tracker.log");
  QFile::remove(log);
  UsageTrackerHandler handler;
  handler.setTrackerProgram(QStringLiteral(HOST_FAKE_TRACKER_PATH));
  handler.setStartWait(Millis(30000));  // a bound, not a pause: a loaded machine starts programs slowly
  ASSERT_EQ(runSync(handler.handle(QStringLiteral("setup"), {})), QVariant(true));
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral(": out\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(": err\n"))) << text.toStdString();
  EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
}

TEST_F(UsageTrackerHandlerTest, SetupAnswersFalseWhenTheTrackerDoesNotComeUp) {
  test::VirtualTime time;
  test::LogCapture log;
  UsageTrackerHandler handler(time.clock());

  handler.setTrackerProgram(test::tempRoot() + QStringLiteral("/no-such-tracker"));
  EXPECT_EQ(runSync(handler.handle(QStringLiteral("setup"), {})), QVariant(false));
  EXPECT_TRUE(log.contains(QStringLiteral("[host] LarchwellTracker not found")));

  // A program that starts but never takes the lock: false after the bounded wait, not before.
  handler.setTrackerProgram(QStringLiteral("/bin/true"));
  auto task = handler.handle(QStringLiteral("setup"), {});
  time.advance(UsageTrackerHandler::kStartWait - Millis(100));
  EXPECT_FALSE(task.isReady());
  time.advance(Millis(200));
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(runSync(std::move(task)), QVariant(false));
}

TEST_F(UsageTrackerHandlerTest, UnknownMethodIsUnimplemented) {
  UsageTrackerHandler handler;
  EXPECT_EQ(errorCode(handler, QStringLiteral("noSuchMethod")), QStringLiteral("unimplemented"));
}
