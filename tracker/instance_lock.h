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

  // Unavailable: the lock file cannot be made (the folder is not writable); the caller may go on without it.
  Result acquire(const std::string& path);
  void release();

 private:
  int _fd = -1;
};

// The lock file's name inside the data folder.
inline constexpr const char* kLockFileName = "tracker.lock";

}  // namespace pm::tracker
