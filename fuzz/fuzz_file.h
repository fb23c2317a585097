// Helpers of the fuzz targets that work on files.
#pragma once

#include <stdlib.h>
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

// A file named `name` in a folder of its own under FuzzScratchRoot (so that files the code under
// test puts beside it stay apart from other runs); the folder goes with the object. Targets keep
// one in a function-level static.
class FuzzScratchFile {
 public:
  explicit FuzzScratchFile(const char* name) {
    std::string pattern = (FuzzScratchRoot() / "quorin-fuzz-XXXXXX").string();
    FuzzCheck(mkdtemp(pattern.data()) != nullptr);
    folder_ = pattern;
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
