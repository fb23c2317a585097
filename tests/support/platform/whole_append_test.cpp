#include "support/platform/whole_append.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/platform/file_lock.h"
#include "support/platform/sys_file_calls.h"
#include "tests/common/faulty_system.h"
#include "tests/common/no_file_locks.h"
#include "tests/common/scratch_folder.h"

namespace {

constexpr char kPiece[] = "\r\nDec 14 16:56:37: Initiating connection";

class WholeAppendTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteWhole(path_, "first line"); }
  void TearDown() override { SysFileClose(cell_); }
  SysFileCell* Open() {
    cell_ = SysFileOpenAppend(path_.c_str(), nullptr, 0, nullptr, nullptr);
    return cell_;
  }
  WholeAppend Append(int waitMs = 1000) {
    return SysFileAppendWhole(cell_, kPiece, std::strlen(kPiece), waitMs);
  }
  std::string Text() const { return ReadWhole(path_); }

  ScratchFolder folder_;
  const std::string path_ = folder_.File("quorin.log");
  SysFileCell* cell_ = nullptr;
};

// The disk takes none, some or all but one byte of the piece: the file is as it was, and the
// next piece after space came back follows the old end directly.
TEST_F(WholeAppendTest, APieceTheDiskTakesInPartIsTakenBackOut) {
  ASSERT_NE(Open(), nullptr);
  for (const int64_t taken : {int64_t{0}, int64_t{1}, int64_t{12},
                              static_cast<int64_t>(std::strlen(kPiece)) - 1}) {
    SCOPED_TRACE(taken);
    FaultySystem full;
    FaultySystem::writeBudget = taken;
    EXPECT_EQ(Append(), WholeAppend::kNotWritten);
    EXPECT_EQ(Text(), "first line");
  }
  EXPECT_EQ(Append(), WholeAppend::kWritten);
  EXPECT_EQ(Text(), std::string("first line") + kPiece);
}

// Another writer (another instance's log) holds the file's lock: the piece waits for it, and
// writes nothing when the wait runs out.
TEST_F(WholeAppendTest, AnotherWriterHoldingTheLockKeepsThePieceOut) {
  ASSERT_NE(Open(), nullptr);
  SysFileCell* other = SysFileOpenAppend(path_.c_str(), nullptr, 0, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  FileLock held;
  ASSERT_EQ(held.LockOpenFile(other, FileLockMode::kExclusive, 0), FileLockResult::kLocked);
  EXPECT_EQ(Append(50), WholeAppend::kBusy);
  EXPECT_EQ(Text(), "first line");
  held.Unlock();  // its cell stays open: letting go must not wait for the close
  EXPECT_EQ(Append(50), WholeAppend::kWritten);
  EXPECT_EQ(Text(), std::string("first line") + kPiece);
  SysFileClose(other);
}

// The file was removed since it was opened (another instance took back a new log it could not
// start): the piece is not written into a file nobody will see, and the writer is told so.
TEST_F(WholeAppendTest, AFileRemovedSinceItWasOpenedTakesNoPiece) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  EXPECT_EQ(Append(), WholeAppend::kRemoved);
  EXPECT_FALSE(PathExists(path_));
}

// A file system without locks: a short write is still taken back while the file ends with it,
// but never once another writer has added its own bytes behind it.
int gOtherWriter = -1;
int gWriteCalls = 0;

// The disk takes 4 bytes of the piece, another writer then adds its own line, and the disk is full.
int64_t OtherWriterBehindAShortWrite(int fd, const void* buffer, size_t length) {
  if (++gWriteCalls > 1 || length <= 4) {
    errno = ENOSPC;
    return -1;
  }
  const int64_t taken = SysFileRealCalls().write(fd, buffer, 4);
  const char other[] = "\r\nother";
  if (::write(gOtherWriter, other, sizeof(other) - 1) < 0) return -1;
  return taken;
}

TEST_F(WholeAppendTest, WithoutLocksOnlyOurOwnBytesAreCut) {
  ASSERT_NE(Open(), nullptr);
  NoFileLocks noLocks(ENOLCK);
  {
    FaultySystem full;
    FaultySystem::writeBudget = 9;
    EXPECT_EQ(Append(), WholeAppend::kNotWritten);
    EXPECT_EQ(Text(), "first line");
  }
  gOtherWriter = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(gOtherWriter, 0);
  const SysFileCalls calls = {SysFileRealCalls().read, OtherWriterBehindAShortWrite,
                              SysFileRealCalls().fsync, SysFileRealCalls().close};
  const SysFileCalls* previous = SysFileSetCalls(&calls);
  EXPECT_EQ(Append(), WholeAppend::kPartLeft);
  SysFileSetCalls(previous == &SysFileRealCalls() ? nullptr : previous);
  ::close(gOtherWriter);
  EXPECT_EQ(Text(), "first line\r\nDe\r\nother");
}

}  // namespace
