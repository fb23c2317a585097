#include "support/platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/platform/sys_file.h"

namespace {

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorin-replace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const char* name) const { return dir_ + "/" + name; }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A replacement file for `target` holding `bytes`, synced and closed; its name in `temp`.
  static void Prepare(const std::string& target, const std::string& bytes, std::string* temp,
                      unsigned permissions = kReplacementFilePermissions) {
    temp->assign(target.size() + kReplacementNameExtra, '\0');
    SysFileCell* cell =
        CreateReplacementFile(target.c_str(), temp->data(), temp->size(), permissions);
    ASSERT_NE(cell, nullptr);
    temp->resize(std::char_traits<char>::length(temp->c_str()));
    ASSERT_EQ(SysFileWrite(cell, bytes.data(), bytes.size()), bytes.size());
    ASSERT_EQ(SysFileFlush(cell), 0);
    ASSERT_EQ(SysFileClose(cell), 0);
  }
  static unsigned Mode(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
  }

  std::string dir_;
};

TEST_F(ReplaceFileTest, CommitReplacesTheOldFileWhole) {
  const std::string target = Path("settings");
  Write(target, "old");
  std::string temp;
  Prepare(target, "new contents", &temp);
  EXPECT_EQ(Mode(temp), 0600u);
  ASSERT_TRUE(CommitReplacementFile(temp.c_str(), target.c_str()));
  EXPECT_EQ(Contents(target), "new contents");
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(ReplaceFileTest, GivenPermissionsAreKept) {
  const std::string target = Path("shared");
  std::string temp;
  Prepare(target, "x", &temp, 0640);
  EXPECT_EQ(Mode(temp), 0640u);
  DiscardReplacementFile(temp.c_str());
  EXPECT_FALSE(std::filesystem::exists(temp));
}

// A name chosen because it was free is not taken from a file that appeared since.
TEST_F(ReplaceFileTest, NoReplaceCommitLeavesAFileThatAppearedMeanwhile) {
  const std::string target = Path("out1.enc");
  std::string temp;
  Prepare(target, "ours", &temp);
  Write(target, "theirs");
  EXPECT_FALSE(CommitReplacementFile(temp.c_str(), target.c_str(), false));
  EXPECT_EQ(Contents(target), "theirs");
  EXPECT_EQ(Contents(temp), "ours");
  DiscardReplacementFile(temp.c_str());

  const std::string free = Path("out2.enc");
  Prepare(free, "ours", &temp);
  ASSERT_TRUE(CommitReplacementFile(temp.c_str(), free.c_str(), false));
  EXPECT_EQ(Contents(free), "ours");
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(ReplaceFileTest, RefusedNamesCreateNothing) {
  char small[4];
  EXPECT_EQ(CreateReplacementFile(Path("a").c_str(), small, sizeof small), nullptr);
  EXPECT_STREQ(small, "");
  char room[64];
  EXPECT_EQ(CreateReplacementFile("", room, sizeof room), nullptr);
  EXPECT_EQ(CreateReplacementFile("/nonexistent-folder/x", room, sizeof room), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
