/*
 * Sets access and write times with SetPathTimes on files in a scratch folder of each test's own,
 * then compares them in whole seconds with what stat or lstat reports.
 */
#include "support/platform/file_times.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/common/scratch_folder.h"

namespace {

struct Times {
  int64_t access = 0;
  int64_t write = 0;
};

// With follow false, lstat gives a symbolic link's own times. A failed call gives 0 for both, a
// time no test here expects.
Times TimesOf(const std::string& path, bool follow = true) {
  struct stat status;
  const int got = follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  if (got != 0) return {};
  return {status.st_atim.tv_sec, status.st_mtim.tv_sec};
}

TEST(FileTimesTest, SetsBothTimesOfAFile) {
  ScratchFolder folder;
  const std::string path = folder.File("received");
  WriteWhole(path, "data");
  // A time before 1970 and one past 2038 both survive: stamps from a peer can be either.
  for (const int64_t when : {int64_t{1700000000}, int64_t{-86400}, int64_t{4102444800}}) {
    // The 5 seconds between the two times expose swapped arguments or one value stored twice:
    // -86400 goes with an access time of -86405.
    ASSERT_EQ(SetPathTimes(path.c_str(), when - 5, when), 0) << when;
    const Times times = TimesOf(path);
    EXPECT_EQ(times.access, when - 5);
    EXPECT_EQ(times.write, when);
  }
  EXPECT_EQ(ReadWhole(path), "data");
}

TEST(FileTimesTest, ChangesALinkItselfNeverItsTarget) {
  ScratchFolder folder;
  const std::string target = folder.File("target");
  const std::string link = folder.File("link");
  WriteWhole(target, "x");
  ASSERT_EQ(SetPathTimes(target.c_str(), 1000000000, 1000000000), 0);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // Following the link here would put 1600000000 on the target, which must still show 1000000000.
  ASSERT_EQ(SetPathTimes(link.c_str(), 1600000000, 1600000000), 0);
  EXPECT_EQ(TimesOf(link, false).write, 1600000000);
  EXPECT_EQ(TimesOf(target).write, 1000000000);
}

TEST(FileTimesTest, RefusesWhatItCannotChange) {
  ScratchFolder folder;
  EXPECT_EQ(SetPathTimes(nullptr, 1, 1), -1);
  EXPECT_EQ(SetPathTimes(folder.File("missing").c_str(), 1, 1), -1);
  // The refused call must not have created the file either.
  EXPECT_FALSE(PathExists(folder.File("missing")));
}

}  // namespace
