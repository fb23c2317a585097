// A fuzz run ends by _exit on a finding, an out-of-memory or Ctrl-C, without destructors: the
// scratch folder it leaves goes when the next run makes its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_file.h"

namespace {

// The folder of a FuzzScratchFile made in a child process that then ends as libFuzzer ends a run
// on a finding (no destructor runs).
std::string FolderOfARunThatDied() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    static FuzzScratchFile file("input");
    const std::string folder = std::filesystem::path(file.Path()).parent_path().string();
    (void)!write(pipeFds[1], folder.data(), folder.size());
    _exit(1);
  }
  close(pipeFds[1]);
  std::string folder;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) folder.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return folder;
}

TEST(FuzzScratchTest, AFolderLeftByARunThatDiedGoesWithTheNextRun) {
  const std::string left = FolderOfARunThatDied();
  ASSERT_FALSE(left.empty());
  ASSERT_TRUE(std::filesystem::exists(left)) << "the run took its folder with it";
  {
    FuzzScratchFile next("input");
    EXPECT_FALSE(std::filesystem::exists(left)) << left;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(next.Path()).parent_path()));
  }
  std::error_code ignored;
  std::filesystem::remove_all(left, ignored);
}

}  // namespace
