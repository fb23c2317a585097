#include "support/platform/freed_memory.h"

#include <glib.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/platform/executable_path.h"

void ReturnFreedMemoryToSystem() { (void)malloc_trim(0); }

void StartWithPlainGLibBlocks(char** argv) {
  if (glib_check_version(2, 76, 0) == nullptr) return;  // its blocks are the C library's there
  // Set by the user, or by our own start: never started twice.
  if (std::getenv("G_SLICE") != nullptr) return;
  const std::string self = ReadExecutablePath();
  const std::string gone = " (deleted)";
  if (self.empty() || argv == nullptr || argv[0] == nullptr ||
      (self.size() > gone.size() && self.compare(self.size() - gone.size(), gone.size(), gone) == 0)) {
    return;
  }
  if (::setenv("G_SLICE", "always-malloc", 1) != 0) return;
  ::execv(self.c_str(), argv);
  ::unsetenv("G_SLICE");  // not started again: nothing was changed
}
