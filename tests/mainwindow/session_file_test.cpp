/*
 * Checks how a conversation is saved: when NeedsSaveDialog wants a file name from the user, and
 * what WriteSessionFile leaves on disk. The write tests use a real scratch folder and look at
 * content, mode bits and the folder's listing, after success as well as after failure. A simulated
 * full disk shows that a failed save changes nothing.
 */
#include "mainwindow/session_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/common/faulty_system.h"
#include "tests/common/scratch_folder.h"

namespace {

using Strings = std::vector<std::string>;

bool Write(const std::string& path, const std::string& text) {
  return WriteSessionFile(path.c_str(), text.data(), text.size());
}

// The two names are compared as exact text, so a bare file name against an empty path asks, while
// two empty names count as equal and do not.
TEST(SessionFileTest, AsksUntilBothNamesAreTheSameFile) {
  struct Case {
    const char* name;
    const char* path;
    bool asks;
  };
  const Case cases[] = {
      {"quorin.txt", "", true},  // as at start-up
      {"/home/a/chat.txt", "/home/a/chat.txt", false},
      {"/home/a/Chat.txt", "/home/a/chat.txt", true},  // case matters
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.path);
    EXPECT_EQ(NeedsSaveDialog(vqString(c.name), vqString(c.path)), c.asks);
  }
}

TEST(SessionFileTest, ANewFileIsPrivateAndAReplacedOneKeepsItsMode) {
  ScratchFolder folder;
  const std::string path = folder.File("chat.txt");
  const std::string text = "Dec 13, 2026 10:00:00\nbob Says>\nh\xC3\xA9llo\n\n";
  ASSERT_TRUE(Write(path, text));
  EXPECT_EQ(ReadWhole(path), text);
  EXPECT_EQ(ModeBits(path), 0600u);

  // A mode other than the 0600 of a new file shows that replacing takes over the old file's mode
  // instead of setting its own.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(Write(path, "shorter\n"));
  EXPECT_EQ(ReadWhole(path), "shorter\n");
  EXPECT_EQ(ModeBits(path), 0644u);
  EXPECT_EQ(folder.Names(), Strings{"chat.txt"});

  // An empty conversation makes an empty file.
  ASSERT_TRUE(Write(path, ""));
  EXPECT_EQ(ReadWhole(path), "");
}

TEST(SessionFileTest, APathThatCannotBeWrittenFails) {
  ScratchFolder folder;
  // The missing parent folder is not created; the write just reports failure.
  EXPECT_FALSE(Write(folder.File("missing/chat.txt"), "x"));
  EXPECT_FALSE(Write(folder.Path(), "x"));  // a folder
  EXPECT_FALSE(WriteSessionFile("", "x", 1));
  EXPECT_FALSE(WriteSessionFile(nullptr, "x", 1));
}

// Saving used to truncate the old file first, so a failed save lost both versions.
TEST(SessionFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  ScratchFolder folder;
  const std::string path = folder.File("chat.txt");
  const std::string old = "the saved conversation\n";
  const std::string longer(4096, 'n');
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "replacing" : "new file");
    if (existed) WriteWhole(path, old);
    // Starts as true so that only a false returned by Write can pass the check below.
    bool written = true;
    {
      // Lives only for the write, so the files are read back without the simulated fault. The 100
      // budget is far below the 4096 bytes to be written.
      FaultySystem fullDisk;
      FaultySystem::writeBudget = 100;  // a full disk midway through the write
      written = Write(path, longer);
    }
    EXPECT_FALSE(written);
    if (existed) {
      EXPECT_EQ(ReadWhole(path), old);
      EXPECT_EQ(folder.Names(), Strings{"chat.txt"});
      // Clears the folder for the second pass, which needs the file to be absent.
      std::remove(path.c_str());
    } else {
      EXPECT_EQ(folder.Names(), Strings{});
    }
  }
}

}  // namespace
