#include "tracker/instance_lock.h"

#include "tracker/daily_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pm::tracker {

namespace {
bool sameFile(int fd, const std::string& path) {
  struct stat held {}, atPath {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &atPath) == 0 && held.st_dev == atPath.st_dev &&
         held.st_ino == atPath.st_ino;
}
}  // namespace

InstanceLock::~InstanceLock() { release(); }

InstanceLock::Result InstanceLock::acquire(const std::string& path) {
  release();
  // A lock on a file that was deleted or replaced after it was opened guards nothing: take it again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Result::Unavailable;
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const bool held = errno == EWOULDBLOCK;
      ::close(fd);
      return held ? Result::HeldElsewhere : Result::Unavailable;
    }
    if (sameFile(fd, path)) {
      _fd = fd;
      return Result::Acquired;
    }
    ::close(fd);
  }
  return Result::Unavailable;
}

bool InstanceLock::holds(const std::string& path) const { return _fd >= 0 && sameFile(_fd, path); }

InstanceLock::Result InstanceLock::keep(const std::string& path) {
  if (holds(path)) return Result::Acquired;
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) makePrivateFolder(path.substr(0, slash));
  return acquire(path);
}

void InstanceLock::release() {
  if (_fd >= 0) {
    ::close(_fd);
    _fd = -1;
  }
}

}  // namespace pm::tracker
