// Shared by every test program: a scratch folder per test and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh, empty folder under the system's temporary folder (named after the running test),
// removed with everything in it when the object goes, also after a test took away its write or
// search permission.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder; empty when it could not be made (tests then fail on their first file).
  const std::string& Path() const { return path_; }
  // Path of `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// Whole files as text or bytes: missing files read as empty; writing replaces the file.
std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, const std::string& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool PathExists(const std::string& path);
// The permission bits of `path` (set-id and sticky bits included), or 0 when it cannot be read.
unsigned ModeBits(const std::string& path);
