#include "sessions/transfer/launch_check.h"

#include <cstring>

#include "support/files/disk_file.h"
#include "support/text/text_helpers.h"

namespace {

constexpr const char* kProgramSuffixes[] = {".desktop", ".sh",  ".py",  ".pl",  ".jar",
                                            ".AppImage", ".run", ".exe", ".bat"};

bool HasProgramSuffix(const char* name) {
  const size_t length = std::strlen(name);
  for (const char* suffix : kProgramSuffixes) {
    const size_t suffixLength = std::strlen(suffix);
    if (length >= suffixLength && CompareNoCase(name + length - suffixLength, suffix) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool LooksLikeProgram(const vqString& path) {
  if (HasProgramSuffix(path.c_str())) return true;
  vqDiskFile file;
  if (file.Open(path.c_str(), kDiskFileRead) != vqDiskFileError::kNone) return true;
  uint8_t start[4] = {};
  size_t count = 0;
  while (count < sizeof(start)) {
    if (file.ReadByte(&start[count]) != vqDiskFileError::kNone) return true;
    if (file.BytesRead() == 0) break;  // the end of the file
    ++count;
  }
  (void)file.Close();
  if (count >= 2 && start[0] == '#' && start[1] == '!') return true;
  return count == 4 && start[0] == 0x7F && start[1] == 'E' && start[2] == 'L' && start[3] == 'F';
}
