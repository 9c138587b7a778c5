#pragma once

#include <string>

namespace pm::tracker {

// One tracker per user: an exclusive advisory lock on a file in the data folder, held for the process's life.
class InstanceLock {
 public:
  enum class Result { Acquired, HeldElsewhere, Unavailable };

  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Unavailable: the lock file cannot be made or locked (the folder is missing or not writable).
  Result acquire(const std::string& path);
  // Keeps holding the lock at `path`: when the file there is no longer the one locked (the data folder was
  // deleted), makes the folder again and takes the lock anew. Acquired while this process holds it.
  Result keep(const std::string& path);
  // This process holds the lock on the file that is at `path` now.
  bool holds(const std::string& path) const;
  void release();

 private:
  int _fd = -1;
};

// The lock file's name inside the data folder.
inline constexpr const char* kLockFileName = "tracker.lock";

}  // namespace pm::tracker
