#include "support/threads/condition.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/threads/mutex.h"
#include "support/threads/thread.h"
#include "tests/support/threads/thread_helper.h"

namespace {

// The hand-over the sessions use: the waiter holds the mutex while it checks and waits; the
// signaller takes the same mutex to change the state and signal.
TEST(ConditionTest, SignallerMayTakeTheWaitersMutex) {
  vqMutex m;
  vqCondition c;
  bool ready = false;  // guarded by m
  std::atomic<int32_t> depthAfterWait{-1};
  ScriptedThread waiter([&](vqThreadRecord*) {
    for (int i = 0; i < 3; ++i) {
      if (m.Lock() != kMutexNoError) return -3;
    }
    while (!ready) {
      if (c.Wait(m) != kConditionNoError) return -1;
    }
    depthAfterWait = m.LockCount();
    for (int i = 0; i < 3; ++i) {
      if (m.Unlock() != kMutexNoError) return -3;
    }
    return m.Unlock() == kMutexUnlockError ? 0 : -2;
  });
  vqThreadRecord* record = waiter.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  // The waiter registers before it lets the mutex go, so both are awaited: every hold is
  // released for the wait.
  ASSERT_TRUE(WaitUntil([&] { return c.WaiterCount() == 1 && m.LockCount() == 0; }));
  ASSERT_EQ(m.Lock(), kMutexNoError);
  ready = true;
  EXPECT_EQ(c.Signal(), kConditionNoError);
  EXPECT_EQ(c.WaiterCount(), 0);
  ASSERT_EQ(m.Unlock(), kMutexNoError);
  EXPECT_EQ(waiter.Join(record), 0);
  EXPECT_EQ(record->ExitValue(), 0);
  EXPECT_EQ(depthAfterWait, 3);  // all three holds came back
  delete record;
}

TEST(ConditionTest, SignalWithoutWaiterIsLost) {
  vqMutex m;
  vqCondition c;
  EXPECT_EQ(c.Signal(), kConditionNoError);
  std::atomic<bool> woke{false};
  ScriptedThread waiter([&](vqThreadRecord*) {
    if (m.Lock() != kMutexNoError) return -3;
    int32_t rc = c.Wait(m);
    woke = true;
    if (m.Unlock() != kMutexNoError) return -3;
    return rc;
  });
  vqThreadRecord* record = waiter.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return c.WaiterCount() == 1; }));
  EXPECT_EQ(0, vqThread::SleepMilliseconds(30));
  EXPECT_FALSE(woke);  // the earlier signal did not count
  EXPECT_EQ(c.Signal(), kConditionNoError);
  EXPECT_EQ(waiter.Join(record), 0);
  EXPECT_TRUE(woke);
  EXPECT_EQ(record->ExitValue(), kConditionNoError);
  delete record;
}

TEST(ConditionTest, EachSignalWakesTheOldestWaiterOnly) {
  vqMutex m;
  vqCondition c;
  std::atomic<int> order{0};
  std::atomic<int> firstWokeAs{0}, secondWokeAs{0};
  auto makeBody = [&](std::atomic<int>& wokeAs) {
    return [&](vqThreadRecord*) {
      if (m.Lock() != kMutexNoError) return -3;
      int32_t rc = c.Wait(m);
      wokeAs = ++order;
      if (m.Unlock() != kMutexNoError) return -3;
      return rc;
    };
  };
  ScriptedThread first(makeBody(firstWokeAs));
  ScriptedThread second(makeBody(secondWokeAs));
  vqThreadRecord* r1 = first.Create(kThreadJoinable, 0);
  ASSERT_TRUE(WaitUntil([&] { return c.WaiterCount() == 1; }));
  vqThreadRecord* r2 = second.Create(kThreadJoinable, 0);
  ASSERT_TRUE(WaitUntil([&] { return c.WaiterCount() == 2; }));

  EXPECT_EQ(c.Signal(), kConditionNoError);
  EXPECT_EQ(c.WaiterCount(), 1);
  EXPECT_EQ(first.Join(r1), 0);
  EXPECT_EQ(firstWokeAs, 1);
  EXPECT_EQ(0, vqThread::SleepMilliseconds(20));
  EXPECT_EQ(secondWokeAs, 0);
  EXPECT_EQ(c.WaiterCount(), 1);

  EXPECT_EQ(c.Signal(), kConditionNoError);
  EXPECT_EQ(second.Join(r2), 0);
  EXPECT_EQ(secondWokeAs, 2);
  delete r1;
  delete r2;
}

// A signal taken by a waiter that is cancelled at the same moment is not lost: either that waiter
// returned from its wait normally, or the signal went on to the next waiter.
TEST(ConditionTest, SignalReachingACancelledWaiterPassesOn) {
  for (int i = 0; i < 100; ++i) {
    vqMutex m;
    vqCondition c;
    std::atomic<bool> firstReturned{false};
    std::atomic<bool> secondWoke{false};
    ScriptedThread first([&](vqThreadRecord*) {
      if (m.Lock() != kMutexNoError) return -3;
      if (c.Wait(m) != kConditionNoError) return -1;
      firstReturned = true;
      if (m.Unlock() != kMutexNoError) return -3;
      return 0;
    });
    ScriptedThread second([&](vqThreadRecord*) {
      if (m.Lock() != kMutexNoError) return -3;
      if (c.Wait(m) != kConditionNoError) return -1;
      secondWoke = true;
      if (m.Unlock() != kMutexNoError) return -3;
      return 0;
    });
    vqThreadRecord* r1 = first.Create(kThreadJoinable, 0);
    ASSERT_TRUE(WaitUntil([&] { return c.WaiterCount() == 1; }));
    vqThreadRecord* r2 = second.Create(kThreadJoinable, 0);
    ASSERT_TRUE(WaitUntil([&] { return c.WaiterCount() == 2; }));

    ASSERT_EQ(c.Signal(), kConditionNoError);
    (void)first.Cancel(r1);  // 0 or "already ended": either way the first run is over now
    if (firstReturned) {
      EXPECT_EQ(c.WaiterCount(), 1) << "iteration " << i;
      ASSERT_EQ(c.Signal(), kConditionNoError);
    }
    ASSERT_EQ(second.Join(r2), 0);
    EXPECT_TRUE(secondWoke) << "iteration " << i;
    EXPECT_EQ(r2->ExitValue(), 0);
    EXPECT_EQ(m.LockCount(), 0);
    delete r1;
    delete r2;
  }
}

TEST(ConditionTest, WaitWithoutHoldingTheMutexIsRefused) {
  vqMutex m;
  vqCondition c;
  EXPECT_EQ(c.Wait(m), kConditionExternalMutexError);
  EXPECT_EQ(c.LastError(), kConditionExternalMutexError);
  EXPECT_EQ(c.WaiterCount(), 0);
  EXPECT_EQ(m.LockCount(), 0);
  EXPECT_STREQ(ConditionErrorText(kConditionExternalMutexError),
               "Condition exception: Error on the caller's mutex");
  EXPECT_STREQ(ConditionErrorText(99), "Condition exception: Invalid exception code");
}

// A bounded queue handed between a worker and the test thread through two conditions: any lost
// wake-up stalls it, any missing exclusion shows as a wrong sum (and under ThreadSanitizer).
TEST(ConditionTest, ProducerAndConsumerHandOverEveryItem) {
  constexpr int kItems = 5000;
  constexpr int kCapacity = 4;
  vqMutex m;
  vqCondition notEmpty, notFull;
  int queue[kCapacity];
  int head = 0, count = 0;  // guarded by m
  ScriptedThread producer([&](vqThreadRecord*) {
    for (int i = 1; i <= kItems; ++i) {
      if (m.Lock() != kMutexNoError) return -3;
      while (count == kCapacity) {
        if (notFull.Wait(m) != kConditionNoError) return -1;
      }
      queue[(head + count) % kCapacity] = i;
      ++count;
      if (notEmpty.Signal() != kConditionNoError) return -1;
      if (m.Unlock() != kMutexNoError) return -3;
    }
    return 0;
  });
  vqThreadRecord* record = producer.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  long sum = 0;
  for (int taken = 0; taken < kItems; ++taken) {
    ASSERT_EQ(m.Lock(), kMutexNoError);
    while (count == 0) ASSERT_EQ(notEmpty.Wait(m), kConditionNoError);
    sum += queue[head];
    head = (head + 1) % kCapacity;
    --count;
    ASSERT_EQ(notFull.Signal(), kConditionNoError);
    ASSERT_EQ(m.Unlock(), kMutexNoError);
  }
  EXPECT_EQ(producer.Join(record), 0);
  EXPECT_EQ(record->ExitValue(), 0);
  EXPECT_EQ(sum, static_cast<long>(kItems) * (kItems + 1) / 2);
  delete record;
}

}  // namespace
