#include "single_instance.h"

#include "support/test_env.h"

#include <QDataStream>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace pm;
using namespace pm::host;
using Outcome = SingleInstance::Outcome;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  // Short: a socket path has room for about 100 bytes.
  QString base() const { return test::tempRoot() + QStringLiteral("/si-") + QString::number(_serial); }
  void SetUp() override {
    static int serial = 0;
    _serial = ++serial;
  }
  int _serial = 0;
  test::VirtualTime time;
};

// Runs a start that retries on virtual time until it ends.
Outcome finish(Task<Outcome>& task, test::VirtualTime& time) {
  for (int i = 0; i < 200 && !task.isReady(); ++i) time.advance(Millis(100));
  EXPECT_TRUE(task.isReady());
  return runSync(std::move(task));
}

}  // namespace

TEST_F(SingleInstanceTest, ASecondStartHandsItsArgumentsToTheFirst) {
  SingleInstance first(base(), time.clock());
  ASSERT_EQ(runSync(first.start({})), Outcome::Primary);
  QSignalSpy received(&first, &SingleInstance::argumentsReceived);

  const QStringList arguments{QStringLiteral("pellmoor://join/ABC123"), QStringLiteral("--flag"),
                              QStringLiteral("naïve ünïcode")};
  SingleInstance second(base(), time.clock());
  EXPECT_EQ(runSync(second.start(arguments)), Outcome::HandedOver);
  ASSERT_TRUE(received.count() == 1 || received.wait(2000));
  EXPECT_EQ(received.at(0).at(0).toStringList(), arguments);

  // And again: the first keeps listening.
  SingleInstance third(base(), time.clock());
  EXPECT_EQ(runSync(third.start({})), Outcome::HandedOver);
  ASSERT_TRUE(received.count() == 2 || received.wait(2000));
  EXPECT_EQ(received.at(1).at(0).toStringList(), QStringList());
}

TEST_F(SingleInstanceTest, AStaleSocketFromACrashedHostIsReplaced) {
  // A socket file nobody listens on, as a killed host leaves it.
  const QByteArray path = QFile::encodeName(base() + QStringLiteral(".socket"));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));

  SingleInstance first(base(), time.clock());
  ASSERT_EQ(runSync(first.start({})), Outcome::Primary);
  QSignalSpy received(&first, &SingleInstance::argumentsReceived);
  SingleInstance second(base(), time.clock());
  EXPECT_EQ(runSync(second.start({QStringLiteral("x")})), Outcome::HandedOver);
  EXPECT_TRUE(received.count() == 1 || received.wait(2000));
}

TEST_F(SingleInstanceTest, AStartWaitsForTheLockHolderAndNeverMakesTwoHosts) {
  // A host that has the lock but does not listen yet.
  const int lock = ::open(QFile::encodeName(base() + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  SingleInstance waiting(base(), time.clock());
  auto task = waiting.start({QStringLiteral("pellmoor://join/LATE")}, Millis(5000));
  time.advance(Millis(1000));
  EXPECT_FALSE(task.isReady());

  // That host goes away and a new one starts at once: the waiting start hands over to it.
  ::close(lock);
  SingleInstance host(base(), time.clock());
  ASSERT_EQ(runSync(host.start({})), Outcome::Primary);
  QSignalSpy received(&host, &SingleInstance::argumentsReceived);
  EXPECT_EQ(finish(task, time), Outcome::HandedOver);
  ASSERT_TRUE(received.count() == 1 || received.wait(2000));
  EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("pellmoor://join/LATE")});
}

TEST_F(SingleInstanceTest, ALockHolderThatNeverAnswersFailsTheStartInBoundedTime) {
  const int lock = ::open(QFile::encodeName(base() + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  SingleInstance waiting(base(), time.clock());
  auto task = waiting.start({}, Millis(2000));
  EXPECT_EQ(finish(task, time), Outcome::Failed);
  ::close(lock);

  // Once the lock is free the next start becomes the host.
  SingleInstance next(base(), time.clock());
  EXPECT_EQ(runSync(next.start({})), Outcome::Primary);
}

TEST_F(SingleInstanceTest, AMalformedMessageIsDroppedAndTheHostStillListens) {
  SingleInstance host(base(), time.clock());
  ASSERT_EQ(runSync(host.start({})), Outcome::Primary);
  QSignalSpy received(&host, &SingleInstance::argumentsReceived);

  QLocalSocket raw;
  raw.connectToServer(host.socketPath());
  ASSERT_TRUE(raw.waitForConnected(2000));
  QByteArray huge;
  QDataStream(&huge, QIODevice::WriteOnly) << quint32(0x7fffffff);
  raw.write(huge);
  raw.flush();
  QSignalSpy closed(&raw, &QLocalSocket::disconnected);
  EXPECT_TRUE(closed.count() == 1 || closed.wait(2000));
  EXPECT_EQ(received.count(), 0);

  SingleInstance second(base(), time.clock());
  EXPECT_EQ(runSync(second.start({QStringLiteral("ok")})), Outcome::HandedOver);
  EXPECT_TRUE(received.count() == 1 || received.wait(2000));
}

TEST_F(SingleInstanceTest, TheSocketIsItsOwnersAloneWhateverTheFolderAllows) {
  // A private folder (the runtime folder) gets the socket in place; a shared one gets Qt's private
  // folder-and-rename.
  for (const int mode : {0700, 0755}) {
    SCOPED_TRACE(mode);
    const QString folder = base() + QStringLiteral("-%1").arg(mode, 0, 8);
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), mode), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);  // whatever the umask
    const QString basePath = folder + QStringLiteral("/p");
    {
      SingleInstance first(basePath, time.clock());
      ASSERT_EQ(runSync(first.start({})), Outcome::Primary);
      struct stat info {};
      ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &info), 0);
      EXPECT_TRUE(S_ISSOCK(info.st_mode));
      EXPECT_EQ(info.st_mode & 077, 0u);
      QSignalSpy received(&first, &SingleInstance::argumentsReceived);
      SingleInstance second(basePath, time.clock());
      EXPECT_EQ(runSync(second.start({QStringLiteral("y")})), Outcome::HandedOver);
      EXPECT_TRUE(received.count() == 1 || received.wait(2000));
    }
    EXPECT_FALSE(QFile::exists(basePath + QStringLiteral(".socket")));
  }
}
