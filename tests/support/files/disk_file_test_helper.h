// Shared by the disk file, cache and profile tests: a fake system-call table that makes writes,
// fsync or close fail on demand. Scratch folders and whole-file helpers come from tests/common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/platform/sys_file_calls.h"
#include "tests/common/scratch_folder.h"

namespace disk_file_testing {

// While alive, the low-level file layer meets the faults configured in its fields: a write budget
// (bytes accepted before ENOSPC; -1 = no limit), a failing fsync and a failing close.
class FaultySystem {
 public:
  FaultySystem();
  ~FaultySystem();
  FaultySystem(const FaultySystem&) = delete;
  FaultySystem& operator=(const FaultySystem&) = delete;

  static inline int64_t writeBudget = -1;
  static inline bool failFsync = false;
  static inline bool failClose = false;

 private:
  const SysFileCalls* previous_;
};

}  // namespace disk_file_testing
