// Test helper: a disk that fills (or fails) while files are written into one folder. While a
// FullFolder lives, writes of the low-level file layer to files inside `folder` are taken until
// `budget` bytes went to them, and then fail with `error` (ENOSPC: a full disk; a write that
// reaches the budget is cut short at it); writes to every other file go through. The calls may
// come from any thread (a transfer's); the object is made and dropped while none is inside one.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

#include "support/platform/sys_file_calls.h"

class FullFolder {
 public:
  FullFolder(const std::string& folder, int64_t budget, int error = ENOSPC);
  ~FullFolder();
  FullFolder(const FullFolder&) = delete;
  FullFolder& operator=(const FullFolder&) = delete;

  // Writes into the folder refused since the object was made.
  static int Refused();

 private:
  const SysFileCalls* previous_;
};
