#include "core/store/box_files.h"

#include "core/store/store_errors.h"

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
  const int fd = ::open(native(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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
  return fd;
}

void unlockBox(int fd, const QString& lockPath) {
  if (fd < 0) return;
  // Delete while still holding the lock, so nobody locks the file we are about to remove.
  ::unlink(native(lockPath).constData());
  ::flock(fd, LOCK_UN);
  ::close(fd);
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
