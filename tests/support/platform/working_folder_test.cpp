/*
 * Checks reading and changing the process's working folder, and reading the path of the running
 * program. The working folder is shared by the whole process, so the fixture saves it before each
 * test and restores it afterwards. Expected paths go through canonical(), because the system
 * reports the folder with its links resolved.
 */
#include "support/platform/working_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform/executable_path.h"
#include "tests/common/scratch_folder.h"

namespace {

// Changes the working folder for one test and puts the old one back.
class WorkingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = std::filesystem::current_path(); }
  // Runs before scratch_ is destroyed, so the process has left the scratch folder by the time that
  // goes.
  void TearDown() override { std::filesystem::current_path(before_); }
  ScratchFolder scratch_;

 private:
  std::filesystem::path before_;
};

TEST_F(WorkingFolderTest, ReadsPathsLongerThanTheFirstBuffer) {
  // Several folder levels, 600 bytes in all: more than the first try holds.
  std::string deep = scratch_.Path();
  // Each level adds a slash and 99 letters, 6 * 100 = 600 bytes, and keeps every name below the
  // usual limit of 255.
  for (int i = 0; i < 6; ++i) deep += "/" + std::string(99, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  EXPECT_EQ(ReadWorkingFolder(), std::filesystem::canonical(deep).string());
}

TEST_F(WorkingFolderTest, AFolderRemovedUnderTheProcessReadsEmpty) {
  const std::string gone = scratch_.File("gone");
  std::filesystem::create_directory(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // Linux lets an empty folder be removed while a process is in it; the process then has no path
  // to report.
  std::filesystem::remove(gone);
  EXPECT_EQ(ReadWorkingFolder(), "");
}

// After one successful change, each refused path must leave the process in that same folder, which
// is read again every time.
TEST_F(WorkingFolderTest, ChangesOnlyToAFolderItMayEnter) {
  const std::string folder = scratch_.File("enter");
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(ChangeWorkingFolder(folder.c_str()));
  EXPECT_EQ(ReadWorkingFolder(), std::filesystem::canonical(folder).string());

  WriteWhole(scratch_.File("plain"), "not a folder");
  const std::string plain = scratch_.File("plain");
  const std::string missing = scratch_.File("missing");
  const std::string closed = scratch_.File("closed");
  std::filesystem::create_directory(closed);
  std::filesystem::permissions(closed, std::filesystem::perms::none);
  std::vector<const char*> refused = {plain.c_str(), missing.c_str(), "", nullptr};
  // Root may enter any folder: the closed one means something only for another user.
  if (geteuid() != 0) refused.push_back(closed.c_str());
  for (const char* path : refused) {
    EXPECT_FALSE(ChangeWorkingFolder(path)) << (path != nullptr ? path : "(null)");
    EXPECT_EQ(ReadWorkingFolder(), std::filesystem::canonical(folder).string());
  }
}

TEST(ExecutablePathTest, NamesThisTestProgramByItsRealPath) {
  const std::string path = ReadExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  // The name of the test binary is fixed here and has to follow if the build renames it.
  EXPECT_EQ(std::filesystem::path(path).filename(), "platform_tests");
  // Already resolved: no link left on the way.
  EXPECT_EQ(std::filesystem::canonical(path).string(), path);
}

}  // namespace
