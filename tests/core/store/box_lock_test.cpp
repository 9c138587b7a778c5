// The box lock across processes, and the files' permissions.
#include "store_fixture.h"

#include "core/store/store_errors.h"

#include <QDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


using namespace pm;
using namespace pm::store;
using namespace pm::test;

namespace {

void appendLine(const QString& path, const QByteArray& line) {
  // O_APPEND: each short line lands whole, whichever process writes it.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) ::_exit(3);
  const QByteArray text = line + '\n';
  if (::write(fd, text.constData(), static_cast<size_t>(text.size())) != text.size()) ::_exit(3);
  ::close(fd);
}

// One writer process: opens the box, puts one key, closes it, `rounds` times. The journal gets a line
// when it holds the box and one before it lets go; its acknowledgements file gets each key put returned for.
[[noreturn]] void writerProcess(const QString& dir, int writer, int rounds) {
  try {
    BoxStore store;
    store.init(dir);
    const QString journal = dir + QStringLiteral("/journal.txt");
    const QString acks = dir + QStringLiteral("/acks-%1.txt").arg(writer);
    const QByteArray me = QByteArray::number(writer);
    for (int round = 0; round < rounds;) {
      std::shared_ptr<Box<Value>> box;
      try {
        box = store.openUntypedBox(QStringLiteral("shared"));
      } catch (const BoxLockedError&) {
        sched_yield();
        continue;
      }
      appendLine(journal, "in " + me);
      const QString key = QStringLiteral("w%1-%2").arg(writer).arg(round);
      box->put(key, Value::integer(round));
      appendLine(acks, key.toUtf8());
      appendLine(journal, "out " + me);
      store.closeBox(QStringLiteral("shared"));
      ++round;
    }
  } catch (...) {
    ::_exit(2);
  }
  ::_exit(0);
}

QList<QByteArray> linesOf(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = f.readAll().split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

int modeOf(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace

// Processes open, write and close one box in turn. A lock taken on a lock file that its last holder had
// just deleted must not count: otherwise two holders write at their own end of the file and puts are lost.
TEST_F(StoreTest, ProcessesTakingTurnsOnOneBoxLoseNoAcknowledgedPut) {
  store.reset();
  constexpr int writers = 4;
  constexpr int rounds = 500;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) writerProcess(dir.path(), w, rounds);
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }

  // Holders never overlapped: the journal alternates in/out of the same writer.
  const QList<QByteArray> journal = linesOf(path(QStringLiteral("journal.txt")));
  EXPECT_EQ(journal.size(), 2 * writers * rounds);
  int overlaps = 0;
  QByteArray holder;
  for (const QByteArray& line : journal) {
    if (line.startsWith("in ")) {
      if (!holder.isEmpty()) ++overlaps;
      holder = line.mid(3);
    } else {
      if (line.mid(4) != holder) ++overlaps;
      holder.clear();
    }
  }
  EXPECT_EQ(overlaps, 0);

  store = makeStore();
  auto box = store->openUntypedBox(QStringLiteral("shared"));
  int missing = 0;
  for (int w = 0; w < writers; ++w) {
    const QList<QByteArray> acked = linesOf(path(QStringLiteral("acks-%1.txt").arg(w)));
    EXPECT_EQ(acked.size(), rounds);
    for (const QByteArray& key : acked) {
      if (!box->get(QString::fromUtf8(key))) ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(box->length(), writers * rounds);
}

TEST_F(StoreTest, TheFolderAndTheBoxFilesArePrivate) {
  store.reset();
  const QString folder = path(QStringLiteral("app/data"));
  BoxStore fresh;
  fresh.init(folder);
  fresh.registerAdapter<Session>();
  EXPECT_EQ(modeOf(folder), 0700);
  auto box = fresh.openBox<Session>(QStringLiteral("sessions"));
  for (int i = 0; i < 62; ++i) box->put(QStringLiteral("one"), sampleSession(QStringLiteral("one"), i));
  EXPECT_EQ(box->obsoleteFrames(), 0);  // compacted: the data file is the compaction file renamed
  EXPECT_EQ(modeOf(folder + QStringLiteral("/sessions.box")), 0600);
  EXPECT_EQ(modeOf(folder + QStringLiteral("/sessions.lock")), 0600);
  fresh.closeAll();

  // Files and a folder from before: tightened at the next start; other files and links are left alone.
  for (const char* name : {"sessions.box", "old.boxc", "old.lock", "old.box.corrupt.20260101-000000-000", "notes.txt"}) {
    QFile f(folder + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(::chmod(QFile::encodeName(f.fileName()).constData(), 0644), 0);
  }
  const QString outside = path(QStringLiteral("outside.box"));
  writeBytes(QStringLiteral("outside.box"), QByteArray());
  ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
  ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link.box")));
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

  BoxStore again;
  again.init(folder);
  EXPECT_EQ(modeOf(folder), 0700);
  for (const char* name : {"sessions.box", "old.boxc", "old.lock", "old.box.corrupt.20260101-000000-000"})
    EXPECT_EQ(modeOf(folder + QLatin1Char('/') + QLatin1String(name)), 0600) << name;
  EXPECT_EQ(modeOf(folder + QStringLiteral("/notes.txt")), 0644);
  EXPECT_EQ(modeOf(outside), 0644);

  // A folder deleted while the store runs comes back private.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  again.registerAdapter<Session>();
  again.openBox<Session>(QStringLiteral("sessions"))->put(QStringLiteral("x"), sampleSession(QStringLiteral("x")));
  EXPECT_EQ(modeOf(folder), 0700);
  EXPECT_EQ(modeOf(folder + QStringLiteral("/sessions.box")), 0600);
}
