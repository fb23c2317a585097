/*
 * Exercises the SysFile layer in two settings: on real files in a scratch folder, and on a fake
 * system that interrupts, shortens or fails its calls. The first group pins down positions,
 * access, refusals and what null arguments give. The second swaps the layer's read, write, fsync
 * and close for FakeSystem through SysFileSetCalls, so that faults come at known points. The
 * fake's settings are static and shared by its tests, so the fault fixture resets them before each
 * test and takes the fake out afterwards.
 */
#include "support/platform/sys_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform/sys_file_calls.h"
#include "tests/common/run_as_nobody.h"
#include "tests/common/scratch_folder.h"

namespace {

// Gives each test its own scratch folder, so fixed names such as "data" cannot clash between
// tests.
class SysFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.Path();
    // With an empty dir_, Path("data") would be "/data", a file in the root folder.
    ASSERT_FALSE(dir_.empty());
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  // A failed ASSERT here returns from this helper only: the failure is recorded, but the calling
  // test runs on.
  void WriteFile(const std::string& path, const std::string& bytes) {
    SysFileCell* cell = SysFileCreate(path.c_str());
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(SysFileWrite(cell, bytes.data(), bytes.size()), bytes.size());
    ASSERT_EQ(SysFileClose(cell), 0);
  }

  ScratchFolder folder_;
  std::string dir_;
};

// The one-byte buffer is valid, so the null cell is the only reason for a read or write to give 0.
// Close and flush count a null cell as success, while seek, tell and length answer -1.
TEST_F(SysFileTest, NullCellAndNullNameAreAnsweredWithoutTouchingTheSystem) {
  char byte = 'x';
  EXPECT_EQ(SysFileClose(nullptr), 0);
  EXPECT_EQ(SysFileFlush(nullptr), 0);
  EXPECT_EQ(SysFileRead(nullptr, &byte, 1), 0u);
  EXPECT_EQ(SysFileWrite(nullptr, &byte, 1), 0u);
  EXPECT_EQ(SysFileSeek(nullptr, 0, kSysFileFromStart), -1);
  EXPECT_EQ(SysFileTell(nullptr), -1);
  EXPECT_EQ(SysFileCreate(nullptr), nullptr);
  EXPECT_EQ(SysFileOpen(nullptr, 0), nullptr);
  EXPECT_EQ(SysFileExists(nullptr), 0);
  EXPECT_EQ(SysFileLength(nullptr), -1);
}

TEST_F(SysFileTest, WriteSeekReadRoundTripAndShortReadAtEnd) {
  SysFileCell* cell = SysFileCreate(Path("data").c_str());
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(SysFileWrite(cell, "hello world", 11), 11u);
  EXPECT_EQ(SysFileTell(cell), 11);
  // "world" starts at byte 6 of 11, so the 16-byte read below can get only 5 bytes.
  EXPECT_EQ(SysFileSeek(cell, 6, kSysFileFromStart), 6);
  char buffer[16] = {};
  EXPECT_EQ(SysFileRead(cell, buffer, sizeof buffer), 5u);  // end of file: a short count
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(SysFileRead(cell, buffer, sizeof buffer), 0u);
  // Both results are absolute positions: 11 - 5 = 6 from the end, then 6 - 2 = 4 from there.
  EXPECT_EQ(SysFileSeek(cell, -5, kSysFileFromEnd), 6);
  EXPECT_EQ(SysFileSeek(cell, -2, kSysFileFromCurrent), 4);
  EXPECT_EQ(SysFileFlush(cell), 0);
  EXPECT_EQ(SysFileClose(cell), 0);
  EXPECT_EQ(SysFileLength(Path("data").c_str()), 11);
}

// Each refused seek starts at position 4 of a 10-byte file. The two negative cases from current
// and end miss by a single byte: 4 - 5 = -1 and 10 - 11 = -1. The bad whence values come with
// offset 1, which would be fine from any valid origin, so only the whence can be the cause.
TEST_F(SysFileTest, RefusedSeeksLeaveThePositionAlone) {
  WriteFile(Path("data"), "0123456789");
  SysFileCell* cell = SysFileOpen(Path("data").c_str(), 0);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(SysFileSeek(cell, 4, kSysFileFromStart), 4);
  struct Case {
    const char* name;
    int64_t offset;
    int whence;
  } cases[] = {
      {"whence 3", 1, 3},
      {"whence -1", 1, -1},
      {"before the start", -1, kSysFileFromStart},
      {"before the start from current", -5, kSysFileFromCurrent},
      {"before the start from end", -11, kSysFileFromEnd},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SysFileSeek(cell, c.offset, c.whence), -1) << c.name;
    EXPECT_EQ(SysFileTell(cell), 4) << c.name;
  }
  EXPECT_EQ(SysFileClose(cell), 0);
}

TEST_F(SysFileTest, CreateTruncatesAnExistingFileAndMakesNewFilesPrivate) {
  WriteFile(Path("data"), "old contents");
  ASSERT_EQ(SysFileLength(Path("data").c_str()), 12);
  SysFileCell* cell = SysFileCreate(Path("data").c_str());
  ASSERT_NE(cell, nullptr);
  // Measured while the cell is still open: the old 12 bytes go at creation, not at the close.
  EXPECT_EQ(SysFileLength(Path("data").c_str()), 0);
  EXPECT_EQ(SysFileClose(cell), 0);

  // With an empty mask the mode asked for reaches the file unchanged, so 0600 must come from
  // SysFileCreate itself. The mask belongs to the whole process and is put back at once.
  mode_t old_mask = umask(0);
  cell = SysFileCreate(Path("fresh").c_str());
  umask(old_mask);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(SysFileClose(cell), 0);
  struct stat info;
  ASSERT_EQ(stat(Path("fresh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SysFileTest, OpenHonoursTheAccessAskedFor) {
  EXPECT_EQ(SysFileOpen(Path("missing").c_str(), 0), nullptr);
  EXPECT_EQ(SysFileOpen(Path("missing").c_str(), 1), nullptr);
  EXPECT_EQ(SysFileExists(Path("missing").c_str()), 0);  // open must not have created it

  WriteFile(Path("data"), "abc");
  SysFileCell* reader = SysFileOpen(Path("data").c_str(), 0);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(SysFileTell(reader), 0);
  // A cell opened with 0 is for reading only: the write moves nothing and reports a count of 0.
  EXPECT_EQ(SysFileWrite(reader, "x", 1), 0u);
  EXPECT_EQ(SysFileClose(reader), 0);

  // Two cells on one file, as two database objects use it: each sees the other's writes.
  SysFileCell* writer = SysFileOpen(Path("data").c_str(), 1);
  reader = SysFileOpen(Path("data").c_str(), 0);
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(SysFileSeek(writer, 1, kSysFileFromStart), 1);
  ASSERT_EQ(SysFileWrite(writer, "Z", 1), 1u);
  char buffer[4] = {};
  // The writer has been neither flushed nor closed, so its byte must have reached the system
  // within SysFileWrite. The reader has its own position, still 0, and therefore gets all three
  // bytes.
  EXPECT_EQ(SysFileRead(reader, buffer, 3), 3u);
  EXPECT_STREQ(buffer, "aZc");
  EXPECT_EQ(SysFileClose(writer), 0);
  EXPECT_EQ(SysFileClose(reader), 0);
}

// The system itself would open some of these, such as /dev/null, so the layer has to check the
// file type. Existence and length follow the same rule: what is not a regular file counts as
// absent.
TEST_F(SysFileTest, FoldersFifosAndDevicesAreRefusedWithoutBlocking) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
  const std::string names[] = {Path("folder"), Path("fifo"), "/dev/null"};
  for (const std::string& name : names) {
    EXPECT_EQ(SysFileOpen(name.c_str(), 0), nullptr) << name;
    EXPECT_EQ(SysFileOpen(name.c_str(), 1), nullptr) << name;
    EXPECT_EQ(SysFileCreate(name.c_str()), nullptr) << name;
    EXPECT_EQ(SysFileExists(name.c_str()), 0) << name;
    EXPECT_EQ(SysFileLength(name.c_str()), -1) << name;
  }
}

// An empty file and a missing one differ in both answers: 1 and 0 against 0 and -1. A path that
// goes on below a regular file fails with ENOTDIR instead of ENOENT, and still counts as missing.
TEST_F(SysFileTest, ExistsAndLengthTable) {
  WriteFile(Path("empty"), "");
  WriteFile(Path("seven"), "1234567");
  struct Case {
    std::string name;
    int exists;
    int64_t length;
  } cases[] = {
      {Path("missing"), 0, -1},
      {Path("empty"), 1, 0},
      {Path("seven"), 1, 7},
      {Path("seven") + "/below-a-file", 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SysFileExists(c.name.c_str()), c.exists) << c.name;
    EXPECT_EQ(SysFileLength(c.name.c_str()), c.length) << c.name;
  }
}

TEST_F(SysFileTest, AnUnreadableFolderDoesNotMakeAFileLookMissing) {
  // Other users must be able to pass through the scratch folder, so that the refusal comes from
  // "locked" and not from further up.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0700), 0);
  WriteFile(Path("locked/data"), "keep me");
  ASSERT_EQ(chmod(Path("locked").c_str(), 0), 0);
  const std::string data = Path("locked/data");
  // The caller would create (and truncate) a file it believes missing; a status that cannot be
  // read must not be taken for absence.
  EXPECT_TRUE(RunAsNobody([&data] { return SysFileExists(data.c_str()) == 1; }));
  // The length has no value for "there but unreadable", so -1 alone does not prove that a file is
  // missing.
  EXPECT_TRUE(RunAsNobody([&data] { return SysFileLength(data.c_str()) == -1; }));
  // Without its permissions back, an owner other than root could not read the length below.
  ASSERT_EQ(chmod(Path("locked").c_str(), 0700), 0);
  EXPECT_EQ(SysFileLength(data.c_str()), 7);
}

// 5 GiB does not fit in 32 bits: cut to that size it would become 1 GiB, and the positions below
// would be wrong. Only one byte is written; the gap before it is a hole, which takes no room on
// file systems with sparse files.
TEST_F(SysFileTest, PositionsBeyondFourGibibytes) {
  // The shift is done in 64 bits, since 5 << 30 overflows a 32-bit int.
  const int64_t five_gib = int64_t{5} << 30;
  SysFileCell* cell = SysFileCreate(Path("sparse").c_str());
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(SysFileSeek(cell, five_gib, kSysFileFromStart), five_gib);
  ASSERT_EQ(SysFileWrite(cell, "!", 1), 1u);
  EXPECT_EQ(SysFileTell(cell), five_gib + 1);
  EXPECT_EQ(SysFileSeek(cell, 0, kSysFileFromEnd), five_gib + 1);
  EXPECT_EQ(SysFileSeek(cell, -1, kSysFileFromCurrent), five_gib);
  char byte = 0;
  EXPECT_EQ(SysFileRead(cell, &byte, 1), 1u);
  EXPECT_EQ(byte, '!');
  EXPECT_EQ(SysFileClose(cell), 0);
  EXPECT_EQ(SysFileLength(Path("sparse").c_str()), five_gib + 1);
}

// Covers creating, opening to read and opening to write, since each could set its open flags
// separately. A descriptor without FD_CLOEXEC would stay open in any program this process starts.
TEST_F(SysFileTest, EveryDescriptorIsCloseOnExec) {
  WriteFile(Path("data"), "x");
  SysFileCell* cells[] = {SysFileCreate(Path("created").c_str()),
                          SysFileOpen(Path("data").c_str(), 0),
                          SysFileOpen(Path("data").c_str(), 1)};
  for (SysFileCell* cell : cells) {
    ASSERT_NE(cell, nullptr);
    int flags = fcntl(cell->fd, F_GETFD);
    EXPECT_NE(flags & FD_CLOEXEC, 0);
    // The open-time O_NONBLOCK (taken to refuse FIFOs safely) must not stay on the file.
    EXPECT_EQ(fcntl(cell->fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(SysFileClose(cell), 0);
  }
}

// A fake system for the calls the layer routes through its seam: it interrupts every other call
// with EINTR, moves at most `chunk` bytes per call and, once `budget` bytes are written, fails
// writes with ENOSPC.
struct FakeSystem {
  // Counts reads and writes together: odd calls go through and even ones are interrupted, so a
  // retry right after EINTR succeeds. The state is static because the calls are plain functions
  // with no object passed to them.
  static inline int calls = 0;
  static inline size_t chunk = 3;
  static inline int64_t budget = -1;  // -1: no limit
  // 0 passes on the result of the real close.
  static inline int close_errno = 0;
  static inline int fsync_errors = 0;  // the first N fsync calls fail with EINTR

  static int64_t Read(int fd, void* buffer, size_t length) {
    if (++calls % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    return SysFileRealCalls().read(fd, buffer, length < chunk ? length : chunk);
  }
  static int64_t Write(int fd, const void* buffer, size_t length) {
    if (++calls % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    size_t n = length < chunk ? length : chunk;
    // An interrupted call has returned before this point and costs no budget. With chunk 3 and
    // budget 7, a 10-byte write moves 3, 3 and 1 bytes, and the next call that gets here fails
    // with ENOSPC.
    if (budget >= 0) {
      if (budget == 0) {
        errno = ENOSPC;
        return -1;
      }
      if (static_cast<int64_t>(n) > budget) n = static_cast<size_t>(budget);
      budget -= static_cast<int64_t>(n);
    }
    return SysFileRealCalls().write(fd, buffer, n);
  }
  static int Fsync(int fd) {
    if (fsync_errors > 0) {
      --fsync_errors;
      errno = EINTR;
      return -1;
    }
    return SysFileRealCalls().fsync(fd);
  }
  static int Close(int fd) {
    int result = SysFileRealCalls().close(fd);  // the descriptor goes whatever is reported
    if (close_errno != 0) {
      errno = close_errno;
      return -1;
    }
    return result;
  }
};

// Runs the same scratch-folder setup with the fake in place. The table of calls is a member, so
// TearDown has to put the real calls back before the fixture is destroyed.
class SysFileFaultTest : public SysFileTest {
 protected:
  void SetUp() override {
    SysFileTest::SetUp();
    FakeSystem::calls = 0;
    FakeSystem::chunk = 3;
    FakeSystem::budget = -1;
    FakeSystem::close_errno = 0;
    FakeSystem::fsync_errors = 0;
    SysFileSetCalls(&fake_);
  }
  void TearDown() override {
    SysFileSetCalls(nullptr);
    SysFileTest::TearDown();
  }
  const SysFileCalls fake_ = {FakeSystem::Read, FakeSystem::Write, FakeSystem::Fsync,
                              FakeSystem::Close};
};

// The 47 bytes need at least 16 transfers of up to 3 bytes, with interruptions in between, yet the
// caller sees one full count each way. The flush likewise gets past two EINTR results and succeeds
// on the third call.
TEST_F(SysFileFaultTest, InterruptedAndShortTransfersAreCompleted) {
  const std::string text = "a line longer than one chunk of the fake system";
  SysFileCell* cell = SysFileCreate(Path("data").c_str());
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(SysFileWrite(cell, text.data(), text.size()), text.size());
  ASSERT_EQ(SysFileSeek(cell, 0, kSysFileFromStart), 0);
  std::vector<char> back(text.size());
  EXPECT_EQ(SysFileRead(cell, back.data(), back.size()), text.size());
  EXPECT_EQ(std::string(back.begin(), back.end()), text);
  FakeSystem::fsync_errors = 2;
  EXPECT_EQ(SysFileFlush(cell), 0);
  EXPECT_EQ(SysFileClose(cell), 0);
}

// Follows the flag through its changes: an empty write leaves it clear, a write cut short by
// ENOSPC sets it, and the next write that succeeds clears it. It therefore describes the latest
// write and not the cell's whole life.
TEST_F(SysFileFaultTest, AFullDiskGivesAShortCount) {
  SysFileCell* cell = SysFileCreate(Path("data").c_str());
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(SysFileWrite(cell, "", 0), 0u);
  EXPECT_FALSE(cell->writeFoundNoSpace);
  FakeSystem::budget = 7;
  EXPECT_EQ(SysFileWrite(cell, "0123456789", 10), 7u);
  EXPECT_TRUE(cell->writeFoundNoSpace);  // told apart from a failing device
  // The position moves by the bytes taken, not by those asked for, so the later write lands at 7
  // and the file ends up 8 bytes long.
  EXPECT_EQ(SysFileTell(cell), 7);
  EXPECT_EQ(SysFileWrite(cell, "x", 1), 0u);
  EXPECT_TRUE(cell->writeFoundNoSpace);
  FakeSystem::budget = -1;
  EXPECT_EQ(SysFileWrite(cell, "x", 1), 1u);
  EXPECT_FALSE(cell->writeFoundNoSpace);
  EXPECT_EQ(SysFileClose(cell), 0);
  SysFileSetCalls(nullptr);
  EXPECT_EQ(SysFileLength(Path("data").c_str()), 8);
}

// EIO and ENOSPC can mean lost data and are reported as 1. EINTR counts as success, because the
// descriptor is already gone; closing its number again could hit a file that another thread has
// just opened.
TEST_F(SysFileFaultTest, AFailedCloseIsReportedOnceAndTheCellIsReleased) {
  // Run under ASan: the cell must be freed although close() failed (no leak, never retried).
  struct Case {
    int close_errno;
    int result;
  } cases[] = {{EIO, 1}, {ENOSPC, 1}, {EINTR, 0}};
  for (const Case& c : cases) {
    SysFileCell* cell = SysFileCreate(Path("data").c_str());
    ASSERT_NE(cell, nullptr);
    // Kept aside because the cell may not be touched once SysFileClose has released it.
    int fd = cell->fd;
    FakeSystem::close_errno = c.close_errno;
    EXPECT_EQ(SysFileClose(cell), c.result) << strerror(c.close_errno);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "descriptor still open";
  }
}

// Only fsync is replaced by one that fails with EIO, which unlike EINTR is reported to the caller.
// The close afterwards still gives 0: it does not repeat the flush's error.
TEST_F(SysFileFaultTest, AFailedFlushIsReported) {
  struct BadFsync {
    static int Fsync(int) {
      errno = EIO;
      return -1;
    }
  };
  const SysFileCalls failing = {FakeSystem::Read, FakeSystem::Write, BadFsync::Fsync,
                                FakeSystem::Close};
  SysFileSetCalls(&failing);
  SysFileCell* cell = SysFileCreate(Path("data").c_str());
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(SysFileFlush(cell), 1);
  EXPECT_EQ(SysFileClose(cell), 0);
}

}  // namespace
