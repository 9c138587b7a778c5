#pragma once

#include <QString>

#include <memory>

// File helpers of the box store (POSIX): locks, whole reads and writes, durable renames. Files are
// created 0600.
namespace pm::store::files {

inline constexpr char dataExtension[] = ".box";
inline constexpr char compactionExtension[] = ".boxc";
inline constexpr char lockExtension[] = ".lock";
inline constexpr char corruptMarker[] = ".corrupt";

// Opens and locks the lock file (exclusive, non-blocking). Throws BoxLockedError when another
// instance holds it, pm::Error on other failures. Returns the descriptor.
int lockBox(const QString& lockPath, const QString& boxName);
// Deletes the lock file, then releases the lock and closes it.
void unlockBox(int fd, const QString& lockPath);

// Holds a box's lock for a scope.
class ScopedBoxLock {
 public:
  ScopedBoxLock(const QString& lockPath, const QString& boxName) : _path(lockPath), _fd(lockBox(lockPath, boxName)) {}
  ~ScopedBoxLock() { unlockBox(_fd, _path); }
  ScopedBoxLock(const ScopedBoxLock&) = delete;
  ScopedBoxLock& operator=(const ScopedBoxLock&) = delete;

 private:
  QString _path;
  int _fd;
};

// Creates a folder and its missing parents and makes it private to the user (0700): boxes hold one
// person's sessions, places and sleep. Throws pm::Error when it cannot be created; one that cannot be made
// private (another owner) is logged.
void makePrivateDirectory(const QString& path);
// Takes group and other access away from the box, compaction, lock and set-aside files already in a
// folder (made before files were created private); other files and links are left alone.
void tightenBoxFiles(const QString& directory);

bool exists(const QString& path);
// Deletes a file if it exists; throws pm::Error when it exists and cannot be deleted.
void removeIfExists(const QString& path);
// Renames and flushes the directory entry; throws pm::Error.
void renameDurably(const QString& from, const QString& to);
// Reads `size` bytes from the start of an open file; throws pm::Error.
std::unique_ptr<char[]> readAll(int fd, qint64 size, const QString& path);
// Writes all bytes at an offset; returns false with errno set on failure.
bool writeAll(int fd, const char* data, qint64 size, qint64 offset);
QString systemError(int error);

}  // namespace pm::store::files
