// Test helper: a file system without locks. While a NoFileLocks lives, every lock call of the
// platform layer (FileLock) fails with the given error, as flock does on a network mount without
// its lock service (ENOLCK) or on some other file systems (EOPNOTSUPP).
// Not thread-safe: one at a time, on the test's own thread.
#pragma once

#include "support/platform/file_lock.h"

class NoFileLocks {
 public:
  explicit NoFileLocks(int error);
  ~NoFileLocks();
  NoFileLocks(const NoFileLocks&) = delete;
  NoFileLocks& operator=(const NoFileLocks&) = delete;

  // Lock calls refused since the object was made.
  static int Refused();

 private:
  FileLockCall previous_;
};
