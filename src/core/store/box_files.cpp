#include "core/store/box_files.h"

#include "core/store/store_errors.h"
#include "core/store/store_log.h"
#include "core/utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pm::store::files {

namespace {
QByteArray native(const QString& path) { return QFile::encodeName(path); }
}  // namespace

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

int lockBox(const QString& lockPath, const QString& boxName) {
  const QByteArray path = native(lockPath);
  // A closing holder deletes the lock file before it lets go: a lock taken on the file it deleted guards
  // nothing, as the next opener creates and locks a new one. So the lock counts only while the open file is
  // still the one at the path; otherwise it is let go and taken again on the new file.
  for (int attempt = 0;; ++attempt) {
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int err = errno;
      throw Error(QStringLiteral("Cannot open the lock file of box \"%1\" (%2): %3").arg(boxName, lockPath, systemError(err)));
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK)
        throw BoxLockedError(QStringLiteral("Box \"%1\" is in use by another running instance (locked: %2)").arg(boxName, lockPath));
      throw Error(QStringLiteral("Cannot lock box \"%1\" (%2): %3").arg(boxName, lockPath, systemError(err)));
    }
    struct stat held, atPath;
    const bool same = ::fstat(fd, &held) == 0 && ::stat(path.constData(), &atPath) == 0 &&
                      held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino;
    if (same) return fd;
    ::close(fd);
    // Each retry follows another instance's close; a hundred in a row means the file keeps vanishing.
    if (attempt == 100)
      throw Error(QStringLiteral("Cannot lock box \"%1\" (%2): the lock file keeps being replaced").arg(boxName, lockPath));
  }
}

void unlockBox(int fd, const QString& lockPath) {
  if (fd < 0) return;
  // Delete while still holding the lock, so nobody locks the file we are about to remove.
  ::unlink(native(lockPath).constData());
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

namespace {
// A file or folder that cannot be tightened (another owner) is reported, not a reason to refuse the store.
void makePrivate(const QString& path, mode_t mode) {
  if (::chmod(native(path).constData(), mode) != 0) {
    const int err = errno;
    logLine(storeLogTag() + QStringLiteral(" cannot make %1 private: %2").arg(path, systemError(err)));
  }
}
}  // namespace

void makePrivateDirectory(const QString& path) {
  if (!QDir().mkpath(path)) throw Error(QStringLiteral("Cannot create the store directory %1").arg(path));
  struct stat st;
  if (::stat(native(path).constData(), &st) == 0 && (st.st_mode & 07777) != 0700) makePrivate(path, 0700);
}

void tightenBoxFiles(const QString& directory) {
  const QStringList patterns{QStringLiteral("*") + QLatin1String(dataExtension),
                             QStringLiteral("*") + QLatin1String(compactionExtension),
                             QStringLiteral("*") + QLatin1String(lockExtension),
                             QStringLiteral("*") + QLatin1String(dataExtension) + QLatin1String(corruptMarker) +
                                 QStringLiteral(".*")};
  const QDir dir(directory);
  for (const QString& name : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
    const QString path = dir.filePath(name);
    struct stat st;
    // Links are passed over: chmod would follow them out of the folder.
    if (::lstat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) continue;
    makePrivate(path, st.st_mode & 0700);
  }
}

bool exists(const QString& path) {
  struct stat st;
  return ::stat(native(path).constData(), &st) == 0;
}

void removeIfExists(const QString& path) {
  if (::unlink(native(path).constData()) != 0 && errno != ENOENT) {
    const int err = errno;
    throw Error(QStringLiteral("Cannot delete %1: %2").arg(path, systemError(err)));
  }
}

void renameDurably(const QString& from, const QString& to) {
  if (::rename(native(from).constData(), native(to).constData()) != 0) {
    const int err = errno;
    throw Error(QStringLiteral("Cannot rename %1 to %2: %3").arg(from, to, systemError(err)));
  }
  const QString dir = QFileInfo(to).absolutePath();
  const int dirFd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

std::unique_ptr<char[]> readAll(int fd, qint64 size, const QString& path) {
  std::unique_ptr<char[]> buffer(new char[size > 0 ? size : 1]);
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer.get() + done, static_cast<size_t>(size - done), done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      throw Error(QStringLiteral("Cannot read %1: %2").arg(path, systemError(err)));
    }
    done += n;
  }
  return buffer;
}

bool writeAll(int fd, const char* data, qint64 size, qint64 offset) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, static_cast<size_t>(size - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace pm::store::files
