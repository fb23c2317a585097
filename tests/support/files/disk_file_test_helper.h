// Shared by the disk file, cache and profile tests: a scratch folder per test, whole-file reads
// and writes, and a fake system-call table that makes writes, fsync or close fail on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/platform/sys_file_calls.h"

namespace disk_file_testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path of `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `bytes` to `path` (replacing it) and reads a whole file back ("" when it is missing).
void WriteWhole(const std::string& path, const std::string& bytes);
std::string ReadWhole(const std::string& path);
bool PathExists(const std::string& path);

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
