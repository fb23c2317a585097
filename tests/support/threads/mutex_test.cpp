/*
 * Checks the recursive mutex by itself: depth and ownership, exclusion between threads, hand-over
 * to a blocked thread, and destruction while a worker still holds it. Worker results come back as
 * exit values or through atomics and are judged on the test thread after a join. Several tests go
 * on to lock and unlock once more, to show that the error or release just tested left the mutex
 * usable.
 */
#include "support/threads/mutex.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/threads/thread.h"
#include "tests/support/threads/thread_helper.h"

namespace {

// The parameter goes to the mutex constructor. Both values, 0 and 1, have to pass the same
// recursive test.
class MutexModes : public ::testing::TestWithParam<int32_t> {};

TEST_P(MutexModes, RecursiveHoldsAndOnlyTheOwnerUnlocks) {
  vqMutex m(GetParam());
  ASSERT_EQ(m.LastError(), kMutexNoError);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(m.Lock(), kMutexNoError);
  EXPECT_EQ(m.LockCount(), 3);
  EXPECT_TRUE(m.HeldByCurrentThread());

  // Another thread may neither release the lock nor see itself as its owner.
  std::atomic<int32_t> foreignUnlock{-1};
  // Starts at the wrong answer, as foreignUnlock does with -1, so a worker that never got this far
  // fails the checks below.
  std::atomic<bool> foreignHeld{true};
  ScriptedThread other([&](vqThreadRecord*) {
    foreignHeld = m.HeldByCurrentThread();
    foreignUnlock = m.Unlock();
    return 0;
  });
  vqThreadRecord* record = other.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  ASSERT_EQ(other.Join(record), 0);
  delete record;
  EXPECT_EQ(foreignUnlock, kMutexUnlockError);
  EXPECT_FALSE(foreignHeld);
  EXPECT_EQ(m.LockCount(), 3);
  EXPECT_TRUE(m.HeldByCurrentThread());

  for (int i = 0; i < 3; ++i) ASSERT_EQ(m.Unlock(), kMutexNoError);
  EXPECT_EQ(m.LockCount(), 0);
  EXPECT_FALSE(m.HeldByCurrentThread());
  EXPECT_EQ(m.Unlock(), kMutexUnlockError);  // one unlock too many changes nothing
  EXPECT_EQ(m.LastError(), kMutexUnlockError);
  EXPECT_EQ(m.Lock(), kMutexNoError);
  EXPECT_EQ(m.Unlock(), kMutexNoError);
}

INSTANTIATE_TEST_SUITE_P(Modes, MutexModes, ::testing::Values(0, 1));

TEST(MutexTest, ExcludesConcurrentHolders) {
  vqMutex m;
  long counter = 0;  // plain: only the mutex protects it
  constexpr int kThreads = 4;
  constexpr int kRounds = 5000;
  struct Worker {
    std::unique_ptr<ScriptedThread> body;
    // Kept beside its body because the record is needed again for the join, the exit value and the
    // delete.
    vqThreadRecord* record = nullptr;
  } workers[kThreads];
  for (Worker& w : workers) {
    w.body = std::make_unique<ScriptedThread>([&](vqThreadRecord*) {
      for (int i = 0; i < kRounds; ++i) {
        if (m.Lock() != kMutexNoError) return -1;
        if (i % 2 == 0 && m.Lock() != kMutexNoError) return -1;  // a nested hold now and then
        // Read and write are separate steps, so two holders at once would lose an update and the
        // total would fall short.
        long seen = counter;
        counter = seen + 1;
        // On even rounds this only takes the depth from 2 to 1. The mutex stays held until the
        // unlock below.
        if (i % 2 == 0 && m.Unlock() != kMutexNoError) return -1;
        if (m.Unlock() != kMutexNoError) return -1;
      }
      return 0;
    });
    w.record = w.body->Create(kThreadJoinable, 0);
    ASSERT_EQ(w.record->LastError(), kThreadNoError);
  }
  for (Worker& w : workers) {
    EXPECT_EQ(w.body->Join(w.record), 0);
    EXPECT_EQ(w.record->ExitValue(), 0);
    delete w.record;
  }
  // The workers have been joined, so the plain counter can be read without the mutex. 4 threads
  // times 5000 rounds gives 20000.
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
}

TEST(MutexTest, WaitingLockGetsTheMutexWhenTheOwnerReleasesIt) {
  vqMutex m;
  ASSERT_EQ(m.Lock(), kMutexNoError);
  std::atomic<bool> got{false};
  ScriptedThread waiter([&](vqThreadRecord*) {
    if (m.Lock() != kMutexNoError) return -1;
    got = true;
    return m.Unlock() == kMutexNoError ? 0 : -1;
  });
  vqThreadRecord* record = waiter.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  // Gives the waiter time to reach its lock. If it starts late, got is still false, so a slow
  // machine cannot fail the check.
  EXPECT_EQ(0, vqThread::SleepMilliseconds(20));
  EXPECT_FALSE(got);
  ASSERT_EQ(m.Unlock(), kMutexNoError);
  EXPECT_EQ(waiter.Join(record), 0);
  EXPECT_TRUE(got);
  EXPECT_EQ(record->ExitValue(), 0);
  delete record;
}

// A mutex may be destroyed while a worker that has not ended yet still holds it (the worker
// ignored its cancel). The worker's end must then not touch the destroyed mutex.
TEST(MutexTest, DestroyedWhileAWorkerStillHoldsIt) {
  auto* m = new vqMutex;
  vqMutex keep;  // stays alive: the worker's list must still be intact for it
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  ScriptedThread body([&](vqThreadRecord*) {
    // Takes keep both before and after m, so the worker's end has to release keep correctly
    // although a mutex locked in between is gone.
    if (keep.Lock() != kMutexNoError || m->Lock() != kMutexNoError) return -1;
    if (keep.Lock() != kMutexNoError) return -1;
    holding = true;
    while (!release) std::this_thread::yield();
    return 0;
  });
  vqThreadRecord* record = body.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  // The worker is still spinning inside Run here, so its hold on m outlives m itself.
  delete m;
  release = true;
  EXPECT_EQ(body.Join(record), 0);
  // The depth was 2 and the body never unlocks, so 0 can only come from the end of the run.
  EXPECT_EQ(keep.LockCount(), 0);  // released as the worker ended
  EXPECT_EQ(keep.Lock(), kMutexNoError);
  EXPECT_EQ(keep.Unlock(), kMutexNoError);
  delete record;
}

TEST(MutexTest, ErrorTexts) {
  EXPECT_STREQ(MutexErrorText(kMutexUnlockError), "Mutex exception: Error unlocking the mutex");
  EXPECT_STREQ(MutexErrorText(kMutexLockError), "Mutex exception: Error locking the mutex");
  EXPECT_STREQ(MutexErrorText(7), "Mutex exception: Invalid exception code");
}

}  // namespace
