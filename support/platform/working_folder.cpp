#include "support/platform/working_folder.h"

#include <errno.h>
#include <unistd.h>

std::string ReadWorkingFolder() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    // Only a buffer that was too small is worth another try; paths have no fixed limit here.
    if (errno != ERANGE || buffer.size() >= (size_t{1} << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool ChangeWorkingFolder(const char* path) {
  return path != nullptr && path[0] != '\0' && ::chdir(path) == 0;
}
