/*
 * Checks that ResolveRegularFile gives the canonical path and permission bits of a regular file,
 * and that a refused path leaves both outputs as they were. One scratch folder holds the file, a
 * link to it, a dangling link and a subfolder. The first loop runs the accepted paths, the second
 * the refused ones, and the last calls try a null path and the smallest buffer that fits.
 */
#include "support/platform/path_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/common/scratch_folder.h"

namespace {

// The real path and the permission bits of a regular file, through links and "..", and the
// paths that give neither.
TEST(ResolveRegularFileTest, GivesTheRealFileOrNothing) {
  ScratchFolder folder;
  const std::string file = folder.File("settings.ini");
  WriteWhole(file, "x");
  ASSERT_EQ(0, ::chmod(file.c_str(), 0640));
  ASSERT_EQ(0, ::mkdir(folder.File("sub").c_str(), 0700));
  ASSERT_EQ(0, ::symlink(file.c_str(), folder.File("sub/link").c_str()));
  ASSERT_EQ(0, ::symlink(folder.File("missing").c_str(), folder.File("dangling").c_str()));
  char real[kRealPathSize];
  // The scratch folder may itself lie behind a link, so the expected text comes from realpath()
  // and not from the path as built.
  const std::string expected = [&] {
    char* resolved = ::realpath(file.c_str(), nullptr);
    std::string text = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return text;
  }();
  for (const std::string& path :
       {file, folder.File("sub/link"), folder.File("sub/../settings.ini")}) {
    SCOPED_TRACE(path);
    unsigned permissions = 0;
    std::memset(real, 0, sizeof real);
    ASSERT_TRUE(ResolveRegularFile(path.c_str(), real, sizeof real, &permissions));
    EXPECT_EQ(expected, real);
    EXPECT_EQ(0640u, permissions);
  }
  for (const std::string& path : {folder.File("missing"), folder.File("dangling"), folder.Path()}) {
    SCOPED_TRACE(path);
    // 7 and "kept" are markers: a call that filled its outputs before refusing would overwrite
    // them.
    unsigned permissions = 7;
    std::strcpy(real, "kept");
    EXPECT_FALSE(ResolveRegularFile(path.c_str(), real, sizeof real, &permissions));
    EXPECT_STREQ("kept", real);
    EXPECT_EQ(7u, permissions);
  }
  unsigned permissions = 0;
  EXPECT_FALSE(ResolveRegularFile(nullptr, real, sizeof real, &permissions));
  // A buffer one byte too small for the real path and its terminator.
  EXPECT_FALSE(ResolveRegularFile(file.c_str(), real, expected.size(), &permissions));
  EXPECT_TRUE(ResolveRegularFile(file.c_str(), real, expected.size() + 1, &permissions));
}

}  // namespace
