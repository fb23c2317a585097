// Helpers of the fuzz targets that work on files.
#pragma once

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// Stops the run when a property fails, so that the fuzzer keeps the input.
inline void FuzzCheck(bool condition) {
  if (!condition) std::abort();
}

// Where scratch folders go: the memory-backed /dev/shm when there is one (the targets write and
// remove their files on every run), else the temporary folder.
inline std::filesystem::path FuzzScratchRoot() {
  std::error_code ignored;
  const std::filesystem::path memory("/dev/shm");
  if (std::filesystem::is_directory(memory, ignored) && access(memory.c_str(), W_OK) == 0) {
    return memory;
  }
  return std::filesystem::temp_directory_path();
}

// The start of the scratch folders' names; the process id of the run that made one follows, then
// a dash and mkdtemp's six characters.
inline constexpr char kFuzzScratchPrefix[] = "quorin-fuzz-";

// Removes the scratch folders in `root` that runs which are gone left behind: libFuzzer ends a run
// on a finding, an out-of-memory or Ctrl-C by _exit, where no destructor removes the folder. Only
// this account's folders whose run no longer exists go.
inline void RemoveScratchOfEndedRuns(const std::filesystem::path& root) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, sizeof kFuzzScratchPrefix - 1, kFuzzScratchPrefix) != 0) continue;
    const char* digits = name.c_str() + sizeof kFuzzScratchPrefix - 1;
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    struct stat status {};
    if (end == digits || *end != '-' || pid <= 0 || ::lstat(entry.path().c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
      continue;
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

// Makes a scratch folder of this run in `root`, after removing those of runs that ended without
// removing theirs. Empty when none can be made.
inline std::string MakeFuzzScratchFolder(const std::filesystem::path& root) {
  RemoveScratchOfEndedRuns(root);
  std::string pattern =
      (root / (kFuzzScratchPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A file named `name` in a folder of its own under FuzzScratchRoot (so that files the code under
// test puts beside it stay apart from other runs); the folder goes with the object, or with the
// next run when this one ends without destructors. Targets keep one in a function-level static.
class FuzzScratchFile {
 public:
  explicit FuzzScratchFile(const char* name) {
    folder_ = MakeFuzzScratchFolder(FuzzScratchRoot());
    FuzzCheck(!folder_.empty());
    path_ = folder_ + "/" + name;
  }
  ~FuzzScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  FuzzScratchFile(const FuzzScratchFile&) = delete;
  FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

  const std::string& Path() const { return path_; }

  // Replaces the file's contents with data[0..size).
  void Write(const uint8_t* data, size_t size) const { WriteTo(path_, data, size); }

  // Replaces the contents of `path` (for example a file beside this one) with data[0..size).
  static void WriteTo(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

 private:
  std::string folder_;
  std::string path_;
};
