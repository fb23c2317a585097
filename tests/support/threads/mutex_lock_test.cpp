/*
 * Takes the scoped lock through scope exits, an early release, a cancelled lock attempt, a
 * cancelled wait and a signalled wait, then reads the mutex's own depth to see which holds are
 * left. The mutex is recursive, so the depths are compared with exact numbers: a scope that gave
 * back one hold too many or too few shows up in the count. The threaded tests use the lock inside
 * a ScriptedThread and pass results out through atomics, which are read once Cancel or Join has
 * returned.
 */
#include "support/threads/mutex_lock.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/threads/thread.h"
#include "tests/support/threads/thread_helper.h"

namespace {

// Returns early from inside the locked scope on one path and falls off its end on the other.
int LockedStep(vqMutex& m, bool leaveEarly) {
  vqMutexLock lock(m);
  if (!lock) return -1;
  if (leaveEarly) return 1;
  // Evaluated before the lock's destructor runs, so the result includes this scope's own hold: 1
  // on a free mutex, 2 when the caller already holds it once.
  return m.LockCount();
}

TEST(MutexLockTest, ReleasesOnEveryWayOutAndNestsWithOtherHolds) {
  vqMutex m;
  EXPECT_EQ(LockedStep(m, true), 1);
  EXPECT_EQ(m.LockCount(), 0);
  EXPECT_EQ(LockedStep(m, false), 1);
  EXPECT_EQ(m.LockCount(), 0);

  {
    vqMutexLock outer(m);
    ASSERT_TRUE(outer.Held());
    EXPECT_EQ(LockedStep(m, false), 2);  // recursive: the inner scope adds a hold
    EXPECT_EQ(m.LockCount(), 1);
    outer.Unlock();
    EXPECT_FALSE(outer.Held());
    EXPECT_EQ(m.LockCount(), 0);
    ASSERT_EQ(m.Lock(), kMutexNoError);  // a hold taken by hand after the early release
  }
  EXPECT_EQ(m.LockCount(), 1);  // the destructor did not give back a hold it no longer had
  EXPECT_EQ(m.Unlock(), kMutexNoError);
}

TEST(MutexLockTest, ACancelledWorkerGetsNoHoldAndReleasesNothing) {
  vqMutex m;
  ASSERT_EQ(m.Lock(), kMutexNoError);  // this thread holds it; the worker blocks behind it
  std::atomic<bool> started{false};
  std::atomic<int> heldAfterCancel{-1};
  ScriptedThread worker([&](vqThreadRecord*) {
    started = true;
    // Only the cancel can end this attempt, because the test thread keeps its hold until the
    // worker is gone.
    vqMutexLock lock(m);
    heldAfterCancel = lock.Held() ? 1 : 0;
    return 0;
  });
  vqThreadRecord* record = worker.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
  EXPECT_EQ(worker.Cancel(record), 0);
  delete record;
  EXPECT_EQ(heldAfterCancel, 0);
  EXPECT_EQ(m.LockCount(), 1);  // still ours
  EXPECT_TRUE(m.HeldByCurrentThread());
  EXPECT_EQ(m.Unlock(), kMutexNoError);
}

TEST(MutexLockTest, AWaitCutShortByACancelLeavesTheMutexFree) {
  vqMutex m;
  vqCondition c;
  std::atomic<int> waitResult{-1};
  std::atomic<int> heldAfterWait{-1};
  ScriptedThread worker([&](vqThreadRecord*) {
    vqMutexLock lock(m);
    if (!lock) return -1;
    waitResult = lock.Wait(c);
    heldAfterWait = lock.Held() ? 1 : 0;
    return 0;
  });
  vqThreadRecord* record = worker.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  // The worker has to be counted as a waiter before the cancel. A cancel that came earlier could
  // hit the lock attempt instead, and waitResult would stay at -1.
  ASSERT_TRUE(WaitUntil([&] { return c.WaiterCount() == 1; }));
  EXPECT_EQ(worker.Cancel(record), 0);
  delete record;
  EXPECT_EQ(waitResult, kConditionWaitError);
  EXPECT_EQ(heldAfterWait, 0);
  EXPECT_EQ(m.LockCount(), 0);
  vqMutexLock again(m);
  EXPECT_TRUE(again.Held());
}

TEST(MutexLockTest, ASignalledWaitComesBackHoldingTheMutex) {
  vqMutex m;
  vqCondition c;
  std::atomic<bool> ready{false};
  std::atomic<int> depthAfterWait{-1};
  ScriptedThread worker([&](vqThreadRecord*) {
    vqMutexLock lock(m);
    // With two scopes the depth is 2, so the wait has to give up both holds, or the test thread
    // could not lock below, and take both back before it returns.
    vqMutexLock nested(m);
    while (!ready.load()) {
      if (lock.Wait(c) != kConditionNoError) return -1;
    }
    depthAfterWait = m.LockCount();
    return 0;
  });
  vqThreadRecord* record = worker.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return c.WaiterCount() == 1; }));
  {
    vqMutexLock lock(m);
    // Set under the mutex, so the worker cannot find ready false and then miss the signal before
    // it starts to wait.
    ready = true;
    EXPECT_EQ(kConditionNoError, c.Signal());
  }
  EXPECT_EQ(worker.Join(record), 0);
  EXPECT_EQ(record->ExitValue(), 0);
  delete record;
  EXPECT_EQ(depthAfterWait, 2);
  EXPECT_EQ(m.LockCount(), 0);
}

}  // namespace
