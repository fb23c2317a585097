#include "support/platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "support/platform/sys_file.h"
#include "tests/common/no_file_locks.h"
#include "tests/common/scratch_folder.h"

namespace {

class ReplaceFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return folder_.File(name); }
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

  ScratchFolder folder_;
};

TEST_F(ReplaceFileTest, CommitReplacesTheOldFileWhole) {
  const std::string target = Path("settings");
  WriteWhole(target, "old");
  std::string temp;
  Prepare(target, "new contents", &temp);
  EXPECT_EQ(Mode(temp), 0600u);
  ASSERT_TRUE(CommitReplacementFile(temp.c_str(), target.c_str()));
  EXPECT_EQ(ReadWhole(target), "new contents");
  EXPECT_FALSE(PathExists(temp));
}

TEST_F(ReplaceFileTest, GivenPermissionsAreKept) {
  const std::string target = Path("shared");
  std::string temp;
  Prepare(target, "x", &temp, 0640);
  EXPECT_EQ(Mode(temp), 0640u);
  DiscardReplacementFile(temp.c_str());
  EXPECT_FALSE(PathExists(temp));
}

// A name chosen because it was free is not taken from a file that appeared since.
TEST_F(ReplaceFileTest, NoReplaceCommitLeavesAFileThatAppearedMeanwhile) {
  const std::string target = Path("out1.enc");
  std::string temp;
  Prepare(target, "ours", &temp);
  WriteWhole(target, "theirs");
  EXPECT_FALSE(CommitReplacementFile(temp.c_str(), target.c_str(), false));
  EXPECT_EQ(ReadWhole(target), "theirs");
  EXPECT_EQ(ReadWhole(temp), "ours");
  DiscardReplacementFile(temp.c_str());

  const std::string free = Path("out2.enc");
  Prepare(free, "ours", &temp);
  ASSERT_TRUE(CommitReplacementFile(temp.c_str(), free.c_str(), false));
  EXPECT_EQ(ReadWhole(free), "ours");
  EXPECT_FALSE(PathExists(temp));
}

TEST_F(ReplaceFileTest, RefusedNamesCreateNothing) {
  char small[4];
  EXPECT_EQ(CreateReplacementFile(Path("a").c_str(), small, sizeof small), nullptr);
  EXPECT_STREQ(small, "");
  char room[64];
  EXPECT_EQ(CreateReplacementFile("", room, sizeof room), nullptr);
  EXPECT_EQ(CreateReplacementFile("/nonexistent-folder/x", room, sizeof room), nullptr);
  EXPECT_TRUE(folder_.Names().empty());
}

// The sweep knows a live writer by the lock its replacement file carries, taken through the
// file-lock layer like every other lock: a killed writer's file goes, a live one's stays. On a
// file system without locks nothing tells the two apart, so both stay; replacement files are
// still made and put in place there.
TEST_F(ReplaceFileTest, TheSweepTakesOnlyUnlockedFilesAndNothingWithoutLocks) {
  for (const int error : {0, ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(error == 0 ? "with locks" : "without locks, " + std::to_string(error));
    ScratchFolder folder;
    const std::string target = folder.File("settings");
    WriteWhole(target, "old");
    const std::string killed = target + kReplacementNameMark + "Ab3xZ9";
    WriteWhole(killed, "left by a killed writer");
    std::unique_ptr<NoFileLocks> noLocks;
    if (error != 0) noLocks = std::make_unique<NoFileLocks>(error);

    std::string live(target.size() + kReplacementNameExtra, '\0');
    SysFileCell* cell = CreateReplacementFile(target.c_str(), live.data(), live.size());
    ASSERT_NE(cell, nullptr);
    live.resize(std::char_traits<char>::length(live.c_str()));
    RemoveReplacementLeftovers(target.c_str());
    EXPECT_EQ(PathExists(killed), error != 0);
    EXPECT_TRUE(PathExists(live));

    ASSERT_EQ(SysFileWrite(cell, "new", 3), 3u);
    ASSERT_EQ(SysFileFlush(cell), 0);
    ASSERT_EQ(SysFileClose(cell), 0);
    ASSERT_TRUE(CommitReplacementFile(live.c_str(), target.c_str()));
    EXPECT_EQ(ReadWhole(target), "new");
    if (error != 0) {
      EXPECT_GT(NoFileLocks::Refused(), 0);
    }
  }
}

}  // namespace
