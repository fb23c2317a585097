#include "support/platform/freed_memory.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/platform/child_process.h"
#include "tests/common/scratch_folder.h"

extern char** environ;

namespace {

// The dynamic loader this test program was started by (its program interpreter); empty when it
// has none.
std::string DynamicLoader() {
  std::string loader;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_INTERP) {
            *static_cast<std::string*>(out) =
                reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          }
        }
        return 1;  // the first object listed is the program itself
      },
      &loader);
  return loader;
}

// Runs `argv` and waits for it; its exit code.
int RunProbe(std::vector<const char*> argv) {
  argv.push_back(nullptr);
  ChildProcess child;
  if (child.Start(argv.data()) != kChildStarted) return -1;
  int exitCode = kChildStatusLost;
  if (child.Wait(20000, -1, &exitCode) != kChildEnded) child.Stop(0);
  return exitCode;
}

// This process's environment, sorted.
std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// What the probe's report says: its lines up to "environment", then the environment of the
// program it started, sorted.
struct ProbeReport {
  std::vector<std::string> lines;
  std::vector<std::string> launchedEnvironment;
};

ProbeReport ReadReport(const std::string& path) {
  const std::string text = ReadWhole(path);
  ProbeReport report;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == "environment") break;
    report.lines.push_back(line);
  }
  while (at < text.size()) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    report.launchedEnvironment.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::sort(report.launchedEnvironment.begin(), report.launchedEnvironment.end());
  return report;
}

// The program started as a user may start it: by its path, or through the dynamic loader, with
// a configuration file as its argument. It runs with that argument, takes GLib's blocks from the
// C library, and the programs it starts get the environment it was started with, no more.
TEST(PlainGLibBlocksTest, EveryStartRunsTheProgramWithItsArgumentsAndTheUsersEnvironment) {
  const std::string loader = DynamicLoader();
  ASSERT_FALSE(loader.empty());
  for (const bool throughLoader : {false, true}) {
    SCOPED_TRACE(throughLoader ? "through the dynamic loader" : "by its path");
    ScratchFolder folder;
    const std::string report = folder.File("report");
    std::vector<const char*> argv{QUORIN_GLIB_BLOCKS_PROBE, report.c_str(), "a.ini"};
    if (throughLoader) argv.insert(argv.begin(), loader.c_str());
    EXPECT_EQ(RunProbe(argv), 0);
    const ProbeReport got = ReadReport(report);
    EXPECT_EQ(got.lines, (std::vector<std::string>{"argument a.ini", "plain blocks yes"}));
    EXPECT_EQ(got.launchedEnvironment, OwnEnvironment());
  }
  // Through the loader without any argument for the program.
  EXPECT_EQ(RunProbe({loader.c_str(), QUORIN_GLIB_BLOCKS_PROBE}), 0);
}

}  // namespace
