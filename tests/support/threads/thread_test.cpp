/*
 * Runs real threads through ScriptedThread and checks the contract between a body, which supplies
 * Run and the hooks, and a record, which stands for one run and carries its state, exit value and
 * last error. Create starts a run at once, while NewRecord leaves that to Start; Join waits,
 * Cancel stops, and Destroy also removes the record. Much depends on order: when a state becomes
 * visible, which hook runs, and when the body is free again. Worker lambdas often capture test
 * locals by reference, so a worker has to end before its test returns.
 */
#include "support/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "support/platform/wake_event.h"
#include "support/threads/cancellation.h"
#include "support/threads/condition.h"
#include "support/threads/mutex.h"
#include "tests/support/threads/thread_helper.h"

namespace {

TEST(ThreadTest, ExitValueIsStoredBeforeOnFinishAndExitedOnlyAfterIt) {
  ScriptedThread body([](vqThreadRecord*) { return 7; });
  vqThreadRecord* record = body.Create(kThreadJoinable, 0);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->LastError(), kThreadNoError) << record->ErrorText();
  EXPECT_EQ(body.Join(record), 0);
  EXPECT_EQ(record->State(), kThreadExited);
  EXPECT_EQ(record->ExitValue(), 7);
  EXPECT_EQ(body.finishCount, 1);
  EXPECT_EQ(body.cancelCount, 0);
  EXPECT_TRUE(body.finishGotRecord);
  EXPECT_EQ(body.exitValueInFinish, 7);
  EXPECT_EQ(body.stateInFinish, kThreadRunning);  // EXITED is not visible while OnFinish runs
  // OnFinish ran on the worker, not on the thread that joined it.
  EXPECT_NE(body.finishThread.load(), std::this_thread::get_id());

  EXPECT_EQ(body.Join(record), 0);  // joining twice is harmless
  // Cancelling a run that has ended is refused and does not call OnCancel.
  EXPECT_EQ(body.Cancel(record), 1);
  EXPECT_EQ(record->LastError(), kThreadCancelError);
  EXPECT_EQ(record->State(), kThreadExited);
  EXPECT_EQ(body.cancelCount, 0);
  // Destroy also removes the record, so no delete follows.
  EXPECT_EQ(body.Destroy(record, 1), 0);
}

TEST(ThreadTest, NullAndDetachedRecordsAreRefused) {
  ScriptedThread idle([](vqThreadRecord*) { return 0; });
  EXPECT_EQ(idle.Join(nullptr), 1);
  EXPECT_EQ(idle.Cancel(nullptr), 1);
  EXPECT_EQ(idle.Destroy(nullptr, 1), 1);

  std::atomic<bool> ran{false};
  ScriptedThread body([&](vqThreadRecord*) {
    ran = true;
    return 0;
  });
  vqThreadRecord* record = body.Create(kThreadDetached, 0);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  // Both calls are refused with 1 and leave the detached run alone: it still sets ran, and
  // OnCancel is not called.
  EXPECT_EQ(body.Join(record), 1);
  EXPECT_EQ(body.Cancel(record), 1);
  // A detached run cannot be joined, so its end is found by polling the state.
  ASSERT_TRUE(WaitUntil([&] { return record->State() == kThreadExited; }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(body.cancelCount, 0);
  delete record;
  // The body must outlive the run: wait until it accepts a new one.
  ASSERT_TRUE(WaitUntil([&] {
    // A refused Create still returns a record that holds the reason, so each attempt has to be
    // deleted. The detached run may show EXITED shortly before the body is free, hence the
    // retries.
    vqThreadRecord* again = body.Create(kThreadJoinable, 0);
    bool started = again->LastError() == kThreadNoError;
    if (started) {
      EXPECT_EQ(0, body.Join(again));
    }
    delete again;
    return started;
  }));
}

TEST(ThreadTest, ErrorTexts) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {kThreadNoError, "Thread exception: No exception reported"},
      {kThreadCancelError, "Thread exception: Error canceling thread"},
      {kThreadCreateError, "Thread exception: Error creating thread"},
      {kThreadAlreadyRunning, "Thread exception: Thread is already running"},
      {kThreadSuspendError, "Thread exception: Error suspending thread"},
      {15, "Thread exception: Invalid exception code"},
      {-1, "Thread exception: Invalid exception code"},
  };
  // Printing the code names the row that failed. The last two rows check that a code without a
  // text of its own gets the shared fallback.
  for (const Case& c : cases) EXPECT_STREQ(ThreadErrorText(c.code), c.text) << c.code;
}

TEST(ThreadTest, UnknownTypeIsNotStarted) {
  std::atomic<bool> ran{false};
  ScriptedThread body([&](vqThreadRecord*) {
    ran = true;
    return 0;
  });
  // A type that is neither joinable nor detached still yields a record. The refusal is in its last
  // error, and its state stays NEW because no thread was started.
  vqThreadRecord* record = body.Create(7, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->LastError(), kThreadCannotExecute);
  EXPECT_STREQ(record->ErrorText(), "Thread exception: Thread cannot be executed");
  EXPECT_EQ(record->State(), kThreadNew);
  delete record;
  // A refused start leaves the body free for the next one.
  record = body.Create(kThreadJoinable, 0);
  EXPECT_EQ(record->LastError(), kThreadNoError);
  EXPECT_EQ(body.Join(record), 0);
  EXPECT_TRUE(ran);
  delete record;
}

TEST(ThreadTest, NewRecordStartsOnceAndOnlyOnItsOwnBody) {
  // Returns the record's user value, so an exit value of 42 shows that the number given to
  // NewRecord reached Run.
  ScriptedThread body([](vqThreadRecord* record) { return record->UserValue(); });
  ScriptedThread other([](vqThreadRecord*) { return 0; });
  vqThreadRecord* record = body.NewRecord(42, kThreadJoinable, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->State(), kThreadNew);
  EXPECT_EQ(record->Priority(), kThreadPriorityNormal);
  EXPECT_EQ(record->PriorityClass(), kThreadClassOther);
  EXPECT_EQ(body.Join(record), 0);  // nothing started: nothing to wait for

  // The wrong body is refused, but that does not use the record up: its own body can still start
  // it on the next try.
  EXPECT_EQ(other.Start(record), 1);
  EXPECT_EQ(record->LastError(), kThreadCannotExecute);
  EXPECT_EQ(body.Start(record), 0);
  EXPECT_EQ(body.Join(record), 0);
  EXPECT_EQ(record->ExitValue(), 42);
  EXPECT_EQ(body.Start(record), 1);  // a record is one run
  EXPECT_EQ(record->LastError(), kThreadAlreadyRunning);
  EXPECT_EQ(body.Destroy(record, 1), 0);
}

// Every blocking call a worker can make must wake at once when its run is cancelled.
enum class Blocker { kConditionWait, kSleep, kMutexLock, kWakeDescriptor };

class CancelBlockedWorker : public ::testing::TestWithParam<Blocker> {};

TEST_P(CancelBlockedWorker, CancelEndsTheWorkerAndFreesItsLocks) {
  vqMutex held;          // taken by the worker before it blocks
  vqMutex contended;     // held by the test thread for the kMutexLock case
  vqCondition never;     // never signalled
  std::atomic<bool> blocking{false};
  std::atomic<bool> afterBlock{false};
  std::atomic<bool> sawCancelRequest{false};
  // Starts at -2 to stay apart from -1, which is what a thread that is not a worker gets.
  std::atomic<int> wakeFd{-2};
  const Blocker blocker = GetParam();

  // Has to be held before the worker starts, or the kMutexLock case would get the mutex and not
  // block.
  ASSERT_EQ(contended.Lock(), kMutexNoError);
  ScriptedThread body([&](vqThreadRecord*) {
    wakeFd = CurrentThreadWakeFd();
    // Two holds, so the end of the run has to clear a depth of 2 and not just undo one lock.
    if (held.Lock() != kMutexNoError || held.Lock() != kMutexNoError) return -2;
    blocking = true;
    bool woken = false;
    // The calls report an interruption in different ways: an error code, a non-zero sleep result,
    // or true from the wake wait. All are folded into woken. The timed ones would last 60 seconds,
    // far longer than the cancel takes to arrive.
    switch (blocker) {
      case Blocker::kConditionWait: woken = never.Wait(held) != kConditionNoError; break;
      case Blocker::kSleep: woken = vqThread::Sleep(60) != 0; break;
      case Blocker::kMutexLock: woken = contended.Lock() != kMutexNoError; break;
      case Blocker::kWakeDescriptor: woken = WaitForWakeEvent(CurrentThreadWakeFd(), 60000); break;
    }
    // Asked on the worker itself, since the answer belongs to the calling thread. The test thread
    // gets false for the same call.
    sawCancelRequest = CurrentThreadCancelRequested();
    if (woken) return -1;
    afterBlock = true;
    return 0;
  });

  EXPECT_EQ(CurrentThreadWakeFd(), -1);
  EXPECT_FALSE(CurrentThreadCancelRequested());
  vqThreadRecord* record = body.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return blocking.load(); }));
  // blocking is set just before the call, so it does not prove that the worker is waiting yet. The
  // condition has a waiter count that does. In the other cases the cancel may come just before the
  // call, which must then fail as well.
  if (blocker == Blocker::kConditionWait) {
    ASSERT_TRUE(WaitUntil([&] { return never.WaiterCount() == 1; }));
  }

  EXPECT_EQ(body.Cancel(record), 0) << record->ErrorText();
  EXPECT_EQ(record->State(), kThreadCanceled);
  EXPECT_EQ(body.cancelCount, 1);
  // OnCancel runs on the thread that called Cancel, unlike OnFinish, which runs on the worker.
  EXPECT_EQ(body.cancelThread.load(), std::this_thread::get_id());
  EXPECT_EQ(body.finishCount, 0);
  EXPECT_FALSE(afterBlock);
  EXPECT_TRUE(sawCancelRequest);
  EXPECT_GE(wakeFd, 0);
  // The interrupted wait took itself off the condition's count, although no signal ever came.
  EXPECT_EQ(never.WaiterCount(), 0);
  // The worker held `held` twice and never released it; its end did.
  EXPECT_EQ(held.LockCount(), 0);
  EXPECT_EQ(held.Lock(), kMutexNoError);
  EXPECT_EQ(held.Unlock(), kMutexNoError);
  EXPECT_EQ(contended.Unlock(), kMutexNoError);

  EXPECT_EQ(body.Join(record), 0);
  // A run that was cancelled before answers 0 again, whereas a run that ended by itself answers 1.
  EXPECT_EQ(body.Cancel(record), 0);  // cancelled before: no second OnCancel
  EXPECT_EQ(body.cancelCount, 1);
  delete record;
}

INSTANTIATE_TEST_SUITE_P(Blockers, CancelBlockedWorker,
                         ::testing::Values(Blocker::kConditionWait, Blocker::kSleep,
                                           Blocker::kMutexLock, Blocker::kWakeDescriptor),
                         [](const ::testing::TestParamInfo<Blocker>& info) {
                           // These names replace the plain index in the test names, where gtest
                           // accepts only letters, digits and underscores.
                           switch (info.param) {
                             case Blocker::kConditionWait: return "ConditionWait";
                             case Blocker::kSleep: return "Sleep";
                             case Blocker::kMutexLock: return "MutexLock";
                             case Blocker::kWakeDescriptor: return "WakeDescriptor";
                           }
                           return "Unknown";
                         });

TEST(ThreadTest, FinishingRunRacesCancelAndExactlyOneHookRuns) {
  for (int i = 0; i < 400; ++i) {
    // Varies the length of the run from nothing to 49 * 20 = 980 additions, so over the 400 rounds
    // the finish falls at different points before and after the cancel.
    const int spin = i % 50;
    ScriptedThread body([spin](vqThreadRecord*) {
      // Volatile keeps the compiler from dropping the loop, which would make the runs equally
      // short.
      volatile int sink = 0;
      for (int k = 0; k < spin * 20; ++k) sink = sink + k;
      return 1;
    });
    vqThreadRecord* record = body.Create(kThreadJoinable, 0);
    ASSERT_EQ(record->LastError(), kThreadNoError);
    const int result = body.Cancel(record);
    // Checked without a join: whichever hook won must have run by the time Cancel returns.
    ASSERT_EQ(body.finishCount + body.cancelCount, 1) << "iteration " << i;
    if (body.cancelCount == 1) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(record->State(), kThreadCanceled);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(record->LastError(), kThreadCancelError);
      EXPECT_EQ(record->State(), kThreadExited);  // Cancel waited for OnFinish
      EXPECT_EQ(record->ExitValue(), 1);
    }
    EXPECT_EQ(body.Destroy(record, 1), 0);
    // Destroy on a run that has ended must not call a second hook.
    ASSERT_EQ(body.finishCount + body.cancelCount, 1) << "iteration " << i;
  }
}

TEST(ThreadTest, RunCannotCancelJoinOrDestroyItself) {
  std::atomic<int> cancelled{-9}, joined{-9}, destroyed{-9};
  std::atomic<int32_t> errorAfter{-9};
  std::atomic<bool> go{false};
  // Lets the lambda reach the body it belongs to. It is set before Create, so the worker does not
  // see it null.
  ScriptedThread* self = nullptr;
  ScriptedThread body([&](vqThreadRecord* record) {
    while (!go) EXPECT_EQ(0, vqThread::SleepMilliseconds(1));
    // A run that waited for its own end would never get there, so all three calls have to refuse:
    // Cancel and Destroy with 1, Join with -1. The run then carries on and returns 3.
    cancelled = self->Cancel(record);
    errorAfter = record->LastError();
    joined = self->Join(record);
    destroyed = self->Destroy(record, 1);
    return 3;
  });
  self = &body;
  vqThreadRecord* record = body.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  go = true;
  EXPECT_EQ(body.Join(record), 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(errorAfter, kThreadCancelError);
  EXPECT_EQ(joined, -1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(record->State(), kThreadExited);
  EXPECT_EQ(record->ExitValue(), 3);
  EXPECT_EQ(body.finishCount, 1);
  EXPECT_EQ(body.cancelCount, 0);
  delete record;
}

TEST(ThreadTest, OneRunAtATimePerBody) {
  // The sleep gives 0 only when it lasts the full minute, so in this test the run stays busy until
  // it is cancelled.
  ScriptedThread body([](vqThreadRecord*) { return vqThread::Sleep(60) == 0 ? 0 : -1; });
  vqThreadRecord* first = body.Create(kThreadJoinable, 0);
  ASSERT_EQ(first->LastError(), kThreadNoError);
  vqThreadRecord* second = body.Create(kThreadJoinable, 0);
  ASSERT_NE(second, nullptr);
  // The refusal is stored in the second record alone. The first run goes on undisturbed and is
  // cancelled below.
  EXPECT_EQ(second->LastError(), kThreadAlreadyRunning);
  EXPECT_EQ(second->State(), kThreadNew);
  EXPECT_EQ(body.Cancel(second), 1);  // never started: nothing to cancel
  // Joining a record that never ran succeeds at once, because there is nothing to wait for.
  EXPECT_EQ(body.Join(second), 0);
  delete second;
  EXPECT_EQ(body.Cancel(first), 0);
  delete first;
  // Cancel returned 0, so the run has ended and the body takes a new one at once.
  vqThreadRecord* third = body.Create(kThreadJoinable, 0);
  EXPECT_EQ(third->LastError(), kThreadNoError);
  EXPECT_EQ(body.Destroy(third, 1), 0);
  // One for the first run and one for the third, which Destroy cancelled. The refused cancel of
  // the second record does not count.
  EXPECT_EQ(body.cancelCount, 2);
}

// A worker that never reaches a cancellation point: Cancel gives up after its bound, still runs
// OnCancel, and the body stays busy until the old run has really ended.
TEST(ThreadTest, CancelOfAnUncooperativeWorkerIsBounded) {
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  ScriptedThread body([&](vqThreadRecord*) {
    started = true;
    while (!release) std::this_thread::yield();
    return 0;
  });
  vqThreadRecord* record = body.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
  // The 1 says that the thread was not stopped. The record is marked cancelled all the same, so
  // the state alone does not prove that the worker has ended.
  EXPECT_EQ(body.Cancel(record), 1);
  EXPECT_EQ(record->LastError(), kThreadCancelError);
  EXPECT_EQ(record->State(), kThreadCanceled);
  EXPECT_EQ(body.cancelCount, 1);

  vqThreadRecord* early = body.Create(kThreadJoinable, 0);
  EXPECT_EQ(early->LastError(), kThreadAlreadyRunning);
  delete early;

  // The worker watches only this flag, so it has to be released before the locals it refers to go
  // away.
  release = true;
  EXPECT_EQ(body.Join(record), 0);
  delete record;
  ASSERT_TRUE(WaitUntil([&] {
    vqThreadRecord* again = body.Create(kThreadJoinable, 0);
    bool ok = again->LastError() == kThreadNoError;
    if (ok) {
      EXPECT_EQ(0, body.Join(again));
    }
    delete again;
    return ok;
  }));
  EXPECT_EQ(body.finishCount, 1);  // only the last run finished; the cancelled one never did
  EXPECT_EQ(body.cancelCount, 1);
}

// Destroy whose cancel could not stop the run in time keeps the record and says so: the run is
// still inside Run with that record and may use it (here its mutex) once it gets going again.
TEST(ThreadTest, DestroyKeepsTheRecordOfARunItCouldNotStop) {
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  std::atomic<bool> usedRecord{false};
  ScriptedThread body([&](vqThreadRecord* record) {
    started = true;
    while (!release) std::this_thread::yield();
    // Not a cancellation point any more: the lock fails, but it reads the record's mutex.
    if (record->Mutex().Lock() == kMutexNoError) {
      EXPECT_EQ(kMutexNoError, record->Mutex().Unlock());
    }
    // Create takes no user value, and the record then holds 0. Reading it here shows that the
    // record is still usable after the failed Destroy.
    usedRecord = record->UserValue() == 0;
    return 0;
  });
  vqThreadRecord* record = body.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
  // After a 1 the record still belongs to the caller. The checks below keep reading it, and it has
  // to be destroyed again later.
  EXPECT_EQ(body.Destroy(record, 1), 1);
  EXPECT_EQ(record->LastError(), kThreadCancelError);
  EXPECT_EQ(record->State(), kThreadCanceled);
  EXPECT_EQ(body.cancelCount, 1);
  // Joining does not pretend the run has ended while it is still inside Run.
  EXPECT_EQ(body.Join(record), 1);
  EXPECT_EQ(record->LastError(), kThreadCancelError);
  EXPECT_FALSE(usedRecord);

  release = true;
  // The same call gave 1 while the worker was spinning. It gives 0 now that the run can end.
  EXPECT_EQ(body.Join(record), 0);
  EXPECT_TRUE(usedRecord);
  EXPECT_EQ(body.Destroy(record, 1), 0);  // the run has ended: now it goes
  EXPECT_EQ(body.cancelCount, 1);
  // Run did return in the end, but OnCancel had already been called for this run, so OnFinish is
  // left out.
  EXPECT_EQ(body.finishCount, 0);
}

TEST(ThreadTest, RecordDeletedWhileRunningDetachesTheThread) {
  std::atomic<bool> go{false};
  ScriptedThread body([&](vqThreadRecord*) {
    while (!go) EXPECT_EQ(0, vqThread::SleepMilliseconds(1));
    return 5;
  });
  vqThreadRecord* record = body.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  delete record;
  go = true;
  // Without a record there is nothing to join and no state to ask for, so the hook's count is the
  // sign that the run got through.
  ASSERT_TRUE(WaitUntil([&] { return body.finishCount.load() == 1; }));
  EXPECT_FALSE(body.finishGotRecord);  // OnFinish got a null record
  ASSERT_TRUE(WaitUntil([&] {
    // Refused attempts start no run and so call no hook. Only the accepted one takes finishCount
    // from 1 to 2.
    vqThreadRecord* again = body.Create(kThreadDetached, 0);
    bool ok = again->LastError() == kThreadNoError;
    delete again;  // a detached record may go at once
    return ok;
  }));
  ASSERT_TRUE(WaitUntil([&] { return body.finishCount.load() == 2; }));
  // Leave only after the detached run has ended, so the body outlives it.
  ASSERT_TRUE(WaitUntil([&] {
    // A joinable run is accepted only once the detached one has left the body, and joining it
    // leaves no thread behind.
    vqThreadRecord* probe = body.Create(kThreadJoinable, 0);
    bool ok = probe->LastError() == kThreadNoError;
    if (ok) {
      EXPECT_EQ(0, body.Join(probe));
    }
    delete probe;
    return ok;
  }));
}

TEST(ThreadTest, ManyRunsStartedAndCancelled) {
  ScriptedThread body([](vqThreadRecord*) { return vqThread::Sleep(60) == 0 ? 0 : -1; });
  for (int i = 0; i < 300; ++i) {
    vqThreadRecord* record = body.Create(kThreadJoinable, 0);
    ASSERT_EQ(record->LastError(), kThreadNoError) << "run " << i << ": " << record->ErrorText();
    // The rounds take turns at three ways to end a run: 0 destroys it while it runs, 1 cancels,
    // joins and deletes, and 2 cancels and deletes without a join.
    if (i % 3 == 0) {
      ASSERT_EQ(body.Destroy(record, 1), 0);  // cancels the running record itself
    } else {
      ASSERT_EQ(body.Cancel(record), 0) << "run " << i;
      if (i % 3 == 1) {
        EXPECT_EQ(body.Join(record), 0);
      }
      delete record;
    }
  }
  // Each of the 300 runs would sleep for a minute, so none can finish by itself, and each cancel
  // has to count exactly once.
  EXPECT_EQ(body.cancelCount, 300);
  EXPECT_EQ(body.finishCount, 0);
}

TEST(ThreadTest, NonZeroStackSizeIsHonoured) {
  struct Case {
    uint32_t stackSize;
    size_t used;
  } cases[] = {
      {1, 512},                  // rounded up to a usable stack
      {16u << 20, 12u << 20},    // more than the 8 MiB default: only works when honoured
  };
  for (const Case& c : cases) {
    const size_t used = c.used;
    ScriptedThread body([used](vqThreadRecord*) {
      // Takes the block from the worker's own stack and writes all of it. With too small a stack,
      // the 12 MiB case would crash the process instead of failing an expectation.
      unsigned char* block = static_cast<unsigned char*>(__builtin_alloca(used));
      std::memset(block, 0xA5, used);
      // Reading the last byte back makes the writes count and gives the exit value of 1 that is
      // checked below.
      return block[used - 1] == 0xA5 ? 1 : 0;
    });
    vqThreadRecord* record = body.Create(kThreadJoinable, c.stackSize);
    ASSERT_EQ(record->LastError(), kThreadNoError) << c.stackSize;
    // The record reports the size that was asked for, so 1 stays 1 even though the thread gets
    // more.
    EXPECT_EQ(record->StackSize(), c.stackSize);
    EXPECT_EQ(body.Join(record), 0);
    EXPECT_EQ(record->ExitValue(), 1) << c.stackSize;
    delete record;
  }
}

TEST(ThreadTest, SleepOutsideAWorkerIsAPlainSleep) {
  EXPECT_EQ(vqThread::Sleep(0), 0);
  // A negative time is accepted like zero and reported as a completed sleep.
  EXPECT_EQ(vqThread::SleepMilliseconds(-5), 0);
  EXPECT_EQ(vqThread::SleepMilliseconds(5), 0);
}

TEST(ThreadTest, RunReturningWithLocksHeldReleasesThem) {
  vqMutex m;
  ScriptedThread body([&](vqThreadRecord*) {
    // Leaves a depth of 2 behind on an ordinary return, where CancelBlockedWorker covers the same
    // release after a cancel.
    if (m.Lock() != kMutexNoError || m.Lock() != kMutexNoError) return -1;
    return 0;
  });
  vqThreadRecord* record = body.Create(kThreadJoinable, 0);
  ASSERT_EQ(record->LastError(), kThreadNoError);
  EXPECT_EQ(body.Join(record), 0);
  EXPECT_EQ(m.LockCount(), 0);
  EXPECT_EQ(m.Lock(), kMutexNoError);
  EXPECT_EQ(m.Unlock(), kMutexNoError);
  delete record;
}

}  // namespace
