#include "support/platform/freed_memory.h"

#include <glib.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/platform/executable_path.h"

int64_t ResidentMemoryBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
  std::fclose(statm);
  const long page = ::sysconf(_SC_PAGESIZE);
  return read && page > 0 ? static_cast<int64_t>(resident) * page : 0;
}

void ReturnFreedMemoryToSystem() { (void)malloc_trim(0); }

void StartWithPlainGLibBlocks(char** argv) {
  if (glib_check_version(2, 76, 0) == nullptr) return;  // its blocks are the C library's there
  // Set by the user, or by our own start: never started twice.
  if (std::getenv("G_SLICE") != nullptr) return;
  const std::string self = ReadExecutablePath();
  const std::string gone = " (deleted)";  // replaced since the start: not the same program
  const bool replaced = self.size() > gone.size() &&
                        self.compare(self.size() - gone.size(), gone.size(), gone) == 0;
  if (self.empty() || replaced || argv == nullptr || argv[0] == nullptr) return;
  if (::setenv("G_SLICE", "always-malloc", 1) != 0) return;
  ::execv(self.c_str(), argv);
  ::unsetenv("G_SLICE");  // not started again: nothing was changed
}
