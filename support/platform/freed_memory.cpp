#include "support/platform/freed_memory.h"

#include <glib.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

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

void UsePlainGLibBlocks(int, char**, char**) {
  if (glib_check_version(2, 76, 0) == nullptr) return;  // its blocks are the C library's there
  // The way to say it without the environment, which the C library has not set up yet at this
  // point (a variable set now would be gone by main) and which the programs started later would
  // inherit. Deprecated since the environment variable came, and a no-op from 2.76 on.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  g_slice_set_config(G_SLICE_CONFIG_ALWAYS_MALLOC, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}
