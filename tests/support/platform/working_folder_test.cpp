#include "support/platform/working_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/common/scratch_folder.h"

namespace {

// Changes the working folder for one test and puts the old one back.
class WorkingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(before_); }
  ScratchFolder scratch_;

 private:
  std::filesystem::path before_;
};

TEST_F(WorkingFolderTest, ReadsPathsLongerThanTheFirstBuffer) {
  // Several folder levels, 600 bytes in all: more than the first try holds.
  std::string deep = scratch_.Path();
  for (int i = 0; i < 6; ++i) deep += "/" + std::string(99, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  EXPECT_EQ(ReadWorkingFolder(), std::filesystem::canonical(deep).string());
}

TEST_F(WorkingFolderTest, AFolderRemovedUnderTheProcessReadsEmpty) {
  const std::string gone = scratch_.File("gone");
  std::filesystem::create_directory(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  std::filesystem::remove(gone);
  EXPECT_EQ(ReadWorkingFolder(), "");
}

}  // namespace
