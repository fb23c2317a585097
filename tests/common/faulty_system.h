// Test helper: a fake system-call table for the file layer that makes writes, fsync or close fail
// on demand, as a full disk or a failing device does.
// Not thread-safe: one at a time, configured on the test's own thread.
#pragma once

#include <cstdint>

#include "support/platform/sys_file_calls.h"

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
