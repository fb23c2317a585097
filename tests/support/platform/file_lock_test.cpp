#include "support/platform/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "support/platform/monotonic_clock.h"
#include "tests/common/no_file_locks.h"
#include "tests/common/run_as_nobody.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/wait_until.h"

namespace {

using R = FileLockResult;

class FileLockTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return folder_.File(name); }
  ScratchFolder folder_;
};

TEST_F(FileLockTest, ExclusiveLocksKeepTwoHoldersOfOneProcessApart) {
  const std::string path = Path("list.lock");
  FileLock first;
  ASSERT_EQ(first.Lock(path.c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
  EXPECT_TRUE(first.Held());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  FileLock second;
  const int64_t start = MonotonicClockMs();
  EXPECT_EQ(second.Lock(path.c_str(), FileLockMode::kExclusive, true, 150), R::kTimedOut);
  EXPECT_GE(MonotonicClockMs() - start, 150);
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(second.Lock(path.c_str(), FileLockMode::kShared, true, 0), R::kTimedOut);

  first.Unlock();
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(second.Lock(path.c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
}

TEST_F(FileLockTest, SharedLocksGoTogetherAndKeepAnExclusiveOneOut) {
  const std::string path = Path("list.lock");
  FileLock reader1;
  FileLock reader2;
  FileLock writer;
  ASSERT_EQ(reader1.Lock(path.c_str(), FileLockMode::kShared, true, 0), R::kLocked);
  EXPECT_EQ(reader2.Lock(path.c_str(), FileLockMode::kShared, true, 0), R::kLocked);
  EXPECT_EQ(writer.Lock(path.c_str(), FileLockMode::kExclusive, true, 50), R::kTimedOut);
  reader1.Unlock();
  reader2.Unlock();
  EXPECT_EQ(writer.Lock(path.c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
}

// A waiter takes the lock as soon as the holder lets go, long before its deadline.
TEST_F(FileLockTest, AWaiterGetsTheLockWhenTheHolderLetsGo) {
  const std::string path = Path("list.lock");
  FileLock holder;
  ASSERT_EQ(holder.Lock(path.c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
  std::atomic<int> waited{-1};
  std::atomic<bool> started{false};
  std::thread waiter([&] {
    FileLock lock;
    started = true;
    const int64_t start = MonotonicClockMs();
    const R result = lock.Lock(path.c_str(), FileLockMode::kExclusive, true, 60000);
    waited = result == R::kLocked ? static_cast<int>(MonotonicClockMs() - start) : -2;
  });
  ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it block
  holder.Unlock();
  waiter.join();
  EXPECT_GE(waited.load(), 0);
  EXPECT_LT(waited.load(), 30000);
}

// A thread that blocks every signal still ends its wait at the deadline.
TEST_F(FileLockTest, TheDeadlineHoldsOnAThreadThatBlocksSignals) {
  const std::string path = Path("list.lock");
  FileLock holder;
  ASSERT_EQ(holder.Lock(path.c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
  R result = R::kLocked;
  std::thread waiter([&] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    FileLock lock;
    result = lock.Lock(path.c_str(), FileLockMode::kExclusive, true, 100);
  });
  waiter.join();
  EXPECT_EQ(result, R::kTimedOut);
}

// A configuration file is rewritten by renaming a new file over it: a writer that waited for the
// old file's lock must end up holding the new file's.
TEST_F(FileLockTest, AFileReplacedDuringTheWaitIsLockedUnderItsNewIdentity) {
  const std::string path = Path("quorin.ini");
  WriteWhole(path, "old");
  FileLock holder;
  ASSERT_EQ(holder.Lock(path.c_str(), FileLockMode::kExclusive, false, 0), R::kLocked);
  std::atomic<bool> locked{false};
  std::atomic<bool> started{false};
  FileLock waiting;
  std::thread waiter([&] {
    started = true;
    locked = waiting.Lock(path.c_str(), FileLockMode::kExclusive, false, 60000) == R::kLocked;
  });
  ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  WriteWhole(Path("quorin.ini.new"), "new");
  ASSERT_EQ(std::rename(Path("quorin.ini.new").c_str(), path.c_str()), 0);
  holder.Unlock();
  waiter.join();
  ASSERT_TRUE(locked.load());
  FileLock third;
  EXPECT_EQ(third.Lock(path.c_str(), FileLockMode::kExclusive, false, 0), R::kTimedOut)
      << "the waiter must hold the file that now has the name";
}

TEST_F(FileLockTest, WhatCannotBeLocked) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
    bool create;
  } cases[] = {
      {"a missing file without create", Path("missing"), false},
      {"a folder", Path("folder"), true},
      {"a FIFO (never waited on)", Path("fifo"), true},
      {"in a missing folder", Path("gone/list.lock"), true},
      {"an empty path", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileLock lock;
    EXPECT_EQ(lock.Lock(c.path.c_str(), FileLockMode::kExclusive, c.create, 0), R::kFailed);
    EXPECT_FALSE(lock.Held());
  }
  FileLock none;
  EXPECT_EQ(none.Lock(nullptr, FileLockMode::kShared, true, 0), R::kFailed);
}

// The stamp in the locked file: 0 until one is written, seen by the next holder, refused without
// a lock and, on a lock file that may only be read, refused for writing.
TEST_F(FileLockTest, TheStampIsKeptInTheLockedFile) {
  const std::string path = Path("list.lock");
  uint64_t stamp = 99;
  FileLock writer;
  EXPECT_FALSE(writer.ReadStamp(&stamp));
  EXPECT_FALSE(writer.WriteStamp(1));
  ASSERT_EQ(writer.Lock(path.c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
  ASSERT_TRUE(writer.ReadStamp(&stamp));
  EXPECT_EQ(stamp, 0u);
  ASSERT_TRUE(writer.WriteStamp(0x0102030405060708u));
  writer.Unlock();

  FileLock reader;
  ASSERT_EQ(reader.Lock(path.c_str(), FileLockMode::kShared, false, 0), R::kLocked);
  ASSERT_TRUE(reader.ReadStamp(&stamp));
  EXPECT_EQ(stamp, 0x0102030405060708u);
  reader.Unlock();

  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  if (RunningAsRoot()) {
    ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
  }
  const int step = RunAsNobodyStep([&path] {
    FileLock readOnly;
    uint64_t seen = 0;
    if (readOnly.Lock(path.c_str(), FileLockMode::kExclusive, true, 0) != R::kLocked) return 1;
    if (!readOnly.ReadStamp(&seen) || seen != 0x0102030405060708u) return 2;
    return readOnly.WriteStamp(seen + 1) ? 3 : 0;
  });
  EXPECT_EQ(step, 0) << "1: lock, 2: read, 3: written though read-only";
}

// Two processes: the child holds the lock until the parent has seen it refused, then exits,
// which lets it go.
TEST_F(FileLockTest, AnotherProcessIsKeptOutUntilItsHolderEnds) {
  const std::string path = Path("list.lock");
  int toChild[2];
  int fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock;
    const char locked = lock.Lock(path.c_str(), FileLockMode::kExclusive, true, 0) == R::kLocked;
    (void)!write(fromChild[1], &locked, 1);
    char go = 0;
    (void)!read(toChild[0], &go, 1);
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(read(fromChild[0], &locked, 1), 1);
  ASSERT_EQ(locked, 1);
  FileLock mine;
  EXPECT_EQ(mine.Lock(path.c_str(), FileLockMode::kExclusive, true, 50), R::kTimedOut);
  const char go = 1;
  ASSERT_EQ(write(toChild[1], &go, 1), 1);
  EXPECT_EQ(mine.Lock(path.c_str(), FileLockMode::kExclusive, true, 30000), R::kLocked);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
}

// A file system without locks (ENOLCK: a network mount without its lock service; EOPNOTSUPP:
// some others), met through the lock call's seam: the file is opened and worked on without the
// lock, and the holder can tell so; its stamp reads and writes as with a lock.
TEST_F(FileLockTest, AFileSystemWithoutLocksIsWorkedOnWithoutThem) {
  for (const int error : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    const std::string path = Path(("nolocks" + std::to_string(error)).c_str());
    const NoFileLocks noLocks(error);
    for (const FileLockMode mode : {FileLockMode::kExclusive, FileLockMode::kShared}) {
      FileLock lock;
      ASSERT_EQ(lock.Lock(path.c_str(), mode, true, 100), R::kLocked);
      EXPECT_TRUE(lock.Held());
      EXPECT_TRUE(lock.WithoutLock());
      uint64_t stamp = 0;
      ASSERT_TRUE(lock.ReadStamp(&stamp));
      ASSERT_TRUE(lock.WriteStamp(stamp + 1));
      ASSERT_TRUE(lock.ReadStamp(&stamp));
      EXPECT_EQ(stamp, mode == FileLockMode::kExclusive ? 1u : 2u);
    }
  }
  // Any other refusal is still a failure, and a real lock is no lock-less one.
  {
    const NoFileLocks badDescriptor(EBADF);
    FileLock lock;
    EXPECT_EQ(lock.Lock(Path("other").c_str(), FileLockMode::kExclusive, true, 0), R::kFailed);
    EXPECT_FALSE(lock.Held());
  }
  FileLock real;
  ASSERT_EQ(real.Lock(Path("real").c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
  EXPECT_FALSE(real.WithoutLock());
}

// A passing ENOLCK (the kernel out of lock records, a network lock service's hiccup) is no file
// system without locks: a second holder that meets it once while the first holds the lock still
// waits for the lock, so that no update of either is lost.
std::atomic<int> gLockCalls{0};
int RefuseTheFirstLockCall(int fd, int operation) {
  if (gLockCalls++ == 0) {
    errno = ENOLCK;
    return -1;
  }
  return flock(fd, operation);
}

TEST_F(FileLockTest, APassingNoLockErrorStillWaitsForTheHolder) {
  const std::string path = Path("list.lock");
  FileLock holder;
  ASSERT_EQ(holder.Lock(path.c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
  uint64_t seen = 0;
  ASSERT_TRUE(holder.ReadStamp(&seen));
  gLockCalls = 0;
  const FileLockCall previous = SetFileLockCall(&RefuseTheFirstLockCall);
  std::atomic<bool> updated{false};
  std::thread second([&] {
    FileLock lock;
    EXPECT_EQ(lock.Lock(path.c_str(), FileLockMode::kExclusive, true, 20000), R::kLocked);
    EXPECT_FALSE(lock.WithoutLock());
    uint64_t stamp = 0;
    EXPECT_TRUE(lock.ReadStamp(&stamp) && lock.WriteStamp(stamp + 1));
    updated = true;
  });
  // The holder updates once the second has met the refusal and gone on past it: to the wait, or
  // (wrongly) to work without the lock.
  EXPECT_TRUE(WaitUntil([&] { return gLockCalls >= 2 || updated; }, 10000));
  ASSERT_TRUE(holder.WriteStamp(seen + 1));
  holder.Unlock();
  second.join();
  SetFileLockCall(previous);

  FileLock reader;
  ASSERT_EQ(reader.Lock(path.c_str(), FileLockMode::kShared, true, 0), R::kLocked);
  uint64_t stamp = 0;
  ASSERT_TRUE(reader.ReadStamp(&stamp));
  EXPECT_EQ(stamp, seen + 2);
}

// A file system found without locks is known as such: a later lock there takes the lasting
// ENOLCK at its first refusal instead of trying again (a writer that locks for each report, as
// the log does, would otherwise wait at every report).
std::atomic<int> gRefusals{0};
int RefuseEveryLockCall(int, int) {
  ++gRefusals;
  errno = ENOLCK;
  return -1;
}

TEST_F(FileLockTest, AFileSystemFoundWithoutLocksIsNotAskedAgainAndAgain) {
  const FileLockCall previous = SetFileLockCall(&RefuseEveryLockCall);
  gRefusals = 0;
  {
    FileLock first;
    ASSERT_EQ(first.Lock(Path("first").c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
    EXPECT_TRUE(first.WithoutLock());
  }
  EXPECT_GT(gRefusals.load(), 1);  // a passing refusal was ruled out first
  gRefusals = 0;
  for (const char* name : {"first", "second"}) {
    FileLock later;
    ASSERT_EQ(later.Lock(Path(name).c_str(), FileLockMode::kExclusive, true, 0), R::kLocked);
    EXPECT_TRUE(later.WithoutLock());
  }
  EXPECT_EQ(gRefusals.load(), 2);
  SetFileLockCall(previous);
}

}  // namespace
