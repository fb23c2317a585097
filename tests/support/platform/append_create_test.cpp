// A file opened for appending that is not there yet (SysFileOpenAppend) is made holding its first
// bytes: they go to a private file that is put in place whole. What a maker killed on the way
// leaves is swept, a person's files beside it are not, and file systems without the no-replace
// rename or hard links still get the file.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/platform/file_lock.h"
#include "support/platform/sys_file.h"
#include "support/platform/sys_file_calls.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/wait_until.h"
#include "tests/common/writer_child.h"

namespace {

constexpr char kFirst[] = "first line";
constexpr size_t kFirstLength = sizeof kFirst - 1;
constexpr char kLineEnd[] = "\r\n";

// Files a person put beside the log whose names only look like a maker's private files.
const std::vector<std::string> kPersonsFiles = {"quorin.log.~abc123", "quorin.log.~backup",
                                                "quorin.log.~quorin-abc"};

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Opens `path` for appending with kFirst as a new file's first bytes, writes `bytes` and closes
// it. Returns whether a cell came back, with *created as the call set it.
bool AppendOnce(const std::string& path, const std::string& bytes, bool* created) {
  SysFileCell* cell = SysFileOpenAppend(path.c_str(), kFirst, kFirstLength, kLineEnd, created);
  if (cell == nullptr) return false;
  const bool written = SysFileWrite(cell, bytes.data(), bytes.size()) == bytes.size();
  return SysFileClose(cell) == 0 && written;
}

// Opens `path` for appending in a child process that is killed at its first write: in the middle
// of making the file, its private file made and not yet renamed.
void KillMakerMidway(const std::string& path) {
  RunKilledAtFirstWrite(
      [&] { (void)SysFileOpenAppend(path.c_str(), kFirst, kFirstLength, kLineEnd, nullptr); });
}

class AppendCreateTest : public ::testing::Test {
 protected:
  ScratchFolder folder_;
};

// Makers killed before their rename leave their private files; the next open takes them away,
// whether it makes the file itself or finds it made by another instance meanwhile. A person's
// files of a like name stay.
TEST_F(AppendCreateTest, WhatKilledMakersLeftGoesAtTheNextOpen) {
  for (const bool madeMeanwhile : {false, true}) {
    SCOPED_TRACE(madeMeanwhile ? "made by another meanwhile" : "made by the next open");
    ScratchFolder folder;
    const std::string path = folder.File("quorin.log");
    for (const std::string& name : kPersonsFiles) WriteWhole(folder.File(name), "mine");
    for (int i = 0; i < 3; ++i) KillMakerMidway(path);
    ASSERT_GT(folder.Names().size(), kPersonsFiles.size()) << "the makers did not die midway";
    if (madeMeanwhile) WriteWhole(path, kFirst);

    bool created = !madeMeanwhile;
    ASSERT_TRUE(AppendOnce(path, "+report", &created));
    EXPECT_EQ(created, !madeMeanwhile);
    std::vector<std::string> expected = kPersonsFiles;
    expected.push_back("quorin.log");
    EXPECT_EQ(folder.Names(), Sorted(expected));
    EXPECT_EQ(ReadWhole(path), std::string(kFirst) + "+report");
    for (const std::string& name : kPersonsFiles) EXPECT_EQ(ReadWhole(folder.File(name)), "mine");
  }
}

// The private file of a maker that is alive is never taken away: another instance that opens the
// log meanwhile makes it itself, and the live maker then appends to that file.
TEST_F(AppendCreateTest, ALiveMakersPrivateFileIsLeftToIt) {
  const std::string path = folder_.File("quorin.log");
  WriterHeldAtFirstWrite maker([&] {
    bool created = true;
    return AppendOnce(path, "+live", &created) && !created;
  });
  ASSERT_TRUE(WaitUntil([&] { return folder_.Names().size() == 1; }, 10000));
  const std::vector<std::string> live = folder_.Names();

  bool created = false;
  ASSERT_TRUE(AppendOnce(path, "+other", &created));
  EXPECT_TRUE(created);
  EXPECT_EQ(folder_.Names(), Sorted({live[0], "quorin.log"}));

  EXPECT_TRUE(maker.ReleaseAndSucceeded());  // the live maker goes on
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"quorin.log"});
  EXPECT_EQ(ReadWhole(path), std::string(kFirst) + "+other+live");
}

// Some FUSE and shared-folder mounts have neither the no-replace rename (EINVAL) nor hard links
// (EPERM): the file is then made by an exclusive create, holding the first bytes, once; later
// opens append to it.
struct NoRenameNoLink {
  static inline int renames = 0;
  static inline int links = 0;
  static int Rename(const char*, const char*) {
    ++renames;
    errno = EINVAL;
    return -1;
  }
  static int Link(const char*, const char*) {
    ++links;
    errno = EPERM;
    return -1;
  }
};

TEST_F(AppendCreateTest, WithoutNoReplaceRenameOrLinksTheFileIsMadeByAnExclusiveCreate) {
  SysFileCalls calls = SysFileRealCalls();
  calls.renameNoReplace = &NoRenameNoLink::Rename;
  calls.link = &NoRenameNoLink::Link;
  const SysFileCalls* previous = SysFileSetCalls(&calls);
  const std::string path = folder_.File("quorin.log");
  bool created = false;
  const bool first = AppendOnce(path, "+one", &created);
  const bool firstCreated = created;
  const bool second = AppendOnce(path, "+two", &created);
  SysFileSetCalls(previous);
  ASSERT_TRUE(first);
  EXPECT_TRUE(firstCreated);
  ASSERT_TRUE(second);
  EXPECT_FALSE(created);
  EXPECT_GE(NoRenameNoLink::renames, 1);
  EXPECT_EQ(ReadWhole(path), std::string(kFirst) + "+one+two");
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"quorin.log"});
  EXPECT_EQ(ModeBits(path), 0600u);
}

// A file removed by someone right after each of the first two makes: the third try makes it
// again, and the call returns that file (never "made" without a cell).
struct RemovedAfterRename {
  static inline int calls = 0;
  static int Rename(const char* from, const char* to) {
    const int result = SysFileRealRenameNoReplace(from, to);
    if (result == 0 && ++calls < 3) unlink(to);
    return result;
  }
};

TEST_F(AppendCreateTest, ACallWhoseLastTryMakesTheFileReturnsIt) {
  SysFileCalls calls = SysFileRealCalls();
  calls.renameNoReplace = &RemovedAfterRename::Rename;
  const SysFileCalls* previous = SysFileSetCalls(&calls);
  const std::string path = folder_.File("quorin.log");
  bool created = false;
  const bool appended = AppendOnce(path, "+one", &created);
  SysFileSetCalls(previous);
  EXPECT_EQ(RemovedAfterRename::calls, 3);
  EXPECT_TRUE(appended);
  EXPECT_TRUE(created);
  EXPECT_EQ(ReadWhole(path), std::string(kFirst) + "+one");
}

// A file system with neither the no-replace rename nor hard links, on which the file is made by
// the exclusive create, and the test steps in on the new file: another instance's report arrives
// at its first lock or write, whichever comes first (that is, before its maker locks it), or its
// writes meet a full disk.
class ExclusiveCreateOnly {
 public:
  explicit ExclusiveCreateOnly(const std::string& target) {
    target_ = target;
    otherReport.clear();
    full = false;
    SysFileCalls calls = SysFileRealCalls();
    calls.renameNoReplace = &NoRenameNoLink::Rename;
    calls.link = &NoRenameNoLink::Link;
    calls.write = &Write;
    calls_ = calls;
    previousCalls_ = SysFileSetCalls(&calls_);
    previousLock_ = SetFileLockCall(&Lock);
  }
  ~ExclusiveCreateOnly() {
    SetFileLockCall(previousLock_);
    SysFileSetCalls(previousCalls_ == &SysFileRealCalls() ? nullptr : previousCalls_);
  }
  ExclusiveCreateOnly(const ExclusiveCreateOnly&) = delete;
  ExclusiveCreateOnly& operator=(const ExclusiveCreateOnly&) = delete;

  static inline std::string otherReport;  // appended once, when not empty
  static inline bool full = false;        // writes to the target fail with ENOSPC

 private:
  static bool IsTarget(int fd) {
    char named[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), named, sizeof named - 1);
    return length > 0 && std::string(named, static_cast<size_t>(length)) == target_;
  }
  static void OtherInstanceAppends() {
    if (otherReport.empty()) return;
    const std::string report = std::move(otherReport);
    otherReport.clear();
    const int fd = open(target_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, report.data(), report.size()), static_cast<ssize_t>(report.size()));
    close(fd);
  }
  static int64_t Write(int fd, const void* buffer, size_t length) {
    if (IsTarget(fd)) {
      OtherInstanceAppends();
      if (full) {
        errno = ENOSPC;
        return -1;
      }
    }
    return SysFileRealCalls().write(fd, buffer, length);
  }
  static int Lock(int fd, int operation) {
    if (IsTarget(fd)) OtherInstanceAppends();
    return flock(fd, operation);
  }

  static inline std::string target_;
  SysFileCalls calls_{};
  const SysFileCalls* previousCalls_;
  FileLockCall previousLock_;
};

// Another instance that appends to the new file before its first bytes are in gets them after
// its report, on a line of their own: never glued onto the end of the report.
TEST_F(AppendCreateTest, AReportAppendedBeforeTheFirstBytesKeepsThemOnALineOfTheirOwn) {
  const std::string path = folder_.File("quorin.log");
  bool created = false;
  {
    ExclusiveCreateOnly system(path);
    ExclusiveCreateOnly::otherReport = "\r\nPB #2 len=94 ccc end";
    ASSERT_TRUE(AppendOnce(path, "\r\n+one", &created));
  }
  EXPECT_TRUE(created);
  EXPECT_EQ(ReadWhole(path), "\r\nPB #2 len=94 ccc end\r\n" + std::string(kFirst) + "\r\n+one");
}

// The first bytes the disk refuses leave no empty file behind, which the next open would take
// for a file that has them: that open makes the file anew, holding them.
TEST_F(AppendCreateTest, FirstBytesTheDiskRefusesLeaveNoFile) {
  const std::string path = folder_.File("quorin.log");
  bool created = true;
  {
    ExclusiveCreateOnly system(path);
    ExclusiveCreateOnly::full = true;
    SysFileCell* cell = SysFileOpenAppend(path.c_str(), kFirst, kFirstLength, kLineEnd, &created);
    EXPECT_EQ(cell, nullptr);
    SysFileClose(cell);
    EXPECT_FALSE(created);
    EXPECT_TRUE(folder_.Names().empty());

    ExclusiveCreateOnly::full = false;
    ASSERT_TRUE(AppendOnce(path, "+one", &created));
  }
  EXPECT_TRUE(created);
  EXPECT_EQ(ReadWhole(path), std::string(kFirst) + "+one");
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"quorin.log"});
}

}  // namespace
