// A program that starts as Quorin does, for freed_memory_test. Without arguments it only starts
// and ends (exit 0). With a report file as its first argument it writes there, line by line, the
// further arguments it runs with ("argument <text>"), whether GLib takes its small blocks from
// the C library ("plain blocks yes" or "plain blocks no"), and a line "environment", after which
// /usr/bin/env, started the way Quorin starts the programs it opens, writes the environment it
// got (NUL-separated). Exit 0 when all of it went out, 1 otherwise.
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/platform/child_process.h"
#include "support/platform/freed_memory.h"

namespace {

bool PlainGLibBlocks() {
  if (glib_check_version(2, 76, 0) == nullptr) return true;  // no caches of its own there
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (g_slice_get_config(G_SLICE_CONFIG_ALWAYS_MALLOC) != 0) return true;
  G_GNUC_END_IGNORE_DEPRECATIONS
  const char* setting = std::getenv("G_SLICE");
  return setting != nullptr && std::strstr(setting, "always-malloc") != nullptr;
}

}  // namespace

QUORIN_PLAIN_GLIB_BLOCKS_FROM_START();

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  const int report = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The report becomes standard output, which the started program inherits.
  if (report < 0 || dup2(report, STDOUT_FILENO) < 0) return 1;
  close(report);
  for (int i = 2; i < argc; ++i) std::printf("argument %s\n", argv[i]);
  std::printf("plain blocks %s\nenvironment\n", PlainGLibBlocks() ? "yes" : "no");
  if (std::fflush(stdout) != 0) return 1;
  const char* const env[] = {"/usr/bin/env", "-0", nullptr};
  ChildProcess child;
  int exitCode = kChildStatusLost;
  if (child.Start(env) != kChildStarted || child.Wait(10000, -1, &exitCode) != kChildEnded) {
    return 1;
  }
  return exitCode == 0 ? 0 : 1;
}
