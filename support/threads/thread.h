// vqThread: the base of every worker thread, with cooperative cancellation.
//
// A class derived from vqThread supplies Run (the body) and may supply OnFinish and OnCancel.
// Create starts Run in a new system thread and returns a vqThreadRecord for that one run.
//
// Cancellation: nothing is ever suspended, killed or cancelled asynchronously. Cancel raises the
// run's cancel request and wakes the thread; every blocking call the library offers a worker
// (vqMutex::Lock, vqCondition::Wait, vqThread::Sleep, and the socket waits that poll
// CurrentThreadWakeFd) then fails at once, and the worker unwinds without further visible steps.
// Cancel waits a short bound (kCancelWaitMs) for the thread to end, then runs OnCancel on the
// calling thread.
//
// Invariants:
// 1. For one run exactly one of OnFinish (in the worker, after Run returned) and OnCancel (on the
//    canceller, after the cancel took effect) runs: the run's phase moves by compare-and-swap.
// 2. The exit value is stored before OnFinish runs, and State() reads EXITED only after OnFinish
//    has returned.
// 3. When Cancel returns 0 the thread has ended: it no longer touches its body, its record or any
//    shared state, and every vqMutex it held is free again.
// 4. A body runs at most one run at a time: Create fails with kThreadAlreadyRunning while an
//    earlier run (also a cancelled one that is still unwinding) has not ended.
//
// Thread safety: Create, Join, Cancel and Destroy are called by the record's owner (the GUI
// thread in the program); Run and OnFinish run in the worker; OnCancel runs on the thread that
// called Cancel. REQUIRES: the body outlives every run (a body is not deleted while a run of it
// has not ended).
#pragma once

#include <atomic>
#include <cstdint>

#include "support/threads/thread_error.h"
#include "support/threads/thread_record.h"

// How long Cancel, and Join on a cancelled run, wait for the thread to end.
inline constexpr int64_t kCancelWaitMs = 5000;

class vqThread {
 public:
  vqThread();
  virtual ~vqThread();
  vqThread(const vqThread&) = delete;
  vqThread& operator=(const vqThread&) = delete;

  // Makes a record (user value 0) and starts Run in a new thread. `type` is kThreadJoinable or
  // kThreadDetached; a non-zero `stackSize` (bytes) is honoured, rounded up to at least 64 KiB.
  // Returns the record, or null only when no record could be made (memory). A run that did not
  // start is returned with state NEW and a last error: kThreadCreateError (no system thread or
  // wake-up descriptor), kThreadStackSizeError (stack size refused), kThreadAlreadyRunning (an
  // earlier run of this body has not ended), kThreadCannotExecute (`type` is neither kind).
  // Callers treat any last error as "not started" and delete the record.
  vqThreadRecord* Create(int32_t type = kThreadJoinable, uint32_t stackSize = 0);

  // A new record of this body in state NEW, not started; null when memory is short.
  vqThreadRecord* NewRecord(int32_t userValue, int32_t type, uint32_t stackSize);

  // Starts the run of a record made by NewRecord of this body. Returns 0 when the thread runs;
  // 1 with the record's last error set as listed under Create (kThreadCannotExecute also for a
  // record of another body, kThreadAlreadyRunning for a record started before).
  [[nodiscard]] int Start(vqThreadRecord* record);

  // Waits for the run to end and reaps its thread. Returns 0 when the run has ended (at once for
  // a run that exited or never started; a cancelled run is waited for at most kCancelWaitMs);
  // 1 for a null or detached record, and 1 with kThreadCancelError when a cancelled run is still
  // unwinding after that bound (its thread is detached and ends by itself; the run may still use
  // its record and body, so keep both and join again later); -1 when the caller is the run's own
  // thread (it cannot wait for itself) or the system join failed. Joining twice is harmless.
  // Not a cancellation point.
  [[nodiscard]] int Join(vqThreadRecord* record);

  // Cancels the run. Returns:
  //   0: the run was cancelled (state CANCELED), it has ended (invariant 3), and the body's
  //      OnCancel has run on the calling thread; also for a run cancelled before.
  //   1 with kThreadCancelError, state CANCELED: the run was cancelled and OnCancel has run, but
  //      the thread did not reach a cancellation point within kCancelWaitMs; it was detached and
  //      ends by itself later (no OnFinish).
  //   1 with kThreadCancelError, state unchanged, no OnCancel: the run had already ended or was
  //      finishing (Cancel waited for its OnFinish), never started, or the caller is the run's
  //      own thread.
  //   1 for a null or detached record (nothing changes).
  [[nodiscard]] int Cancel(vqThreadRecord* record);

  // Drops a record: with `cancel`, a joinable run that is still going (RUNNING, or started and
  // still NEW) is cancelled first; then the thread is reaped (or detached) and the record is
  // deleted; 0. Returns 1 for a null record. Returns 1 and keeps the record when the caller is
  // the run's own thread and asked to cancel it (kThreadCancelError), when the cancel could not
  // stop the run within kCancelWaitMs (kThreadCancelError, state CANCELED: the run may still use
  // its record; join it or try again later), or when the system refused to join or detach the
  // thread (kThreadCloseError; a second Destroy then deletes it).
  [[nodiscard]] int Destroy(vqThreadRecord* record, int cancel);

  // Sleeps the calling thread. Returns 0 after the whole time; 1 at once when the calling worker
  // is (or becomes) cancelled. On a thread that is not a worker it is a plain sleep. Any thread.
  [[nodiscard]] static int Sleep(uint32_t seconds);
  [[nodiscard]] static int SleepMilliseconds(int64_t milliseconds);

 protected:
  // The body. Its result becomes the record's exit value. `record` is the run's record; it stays
  // valid until its owner deletes it. Runs in the worker thread.
  virtual int Run(vqThreadRecord* record) = 0;
  // Runs in the worker after Run returned, unless the run was cancelled. `record` is null when the
  // record was deleted meanwhile. Keep it short: deleting the record waits for it.
  virtual void OnFinish(vqThreadRecord* record);
  // Runs on the cancelling thread after the run was cancelled (see Cancel). It must not wait for
  // anything the cancelled thread might hold.
  virtual void OnCancel(vqThreadRecord* record);

 private:
  static void ThreadMain(void* control);

  std::atomic<bool> running_{false};
};

// Starts a joinable run of `thread`: its record, or null when the run did not start (the record of
// a failed start is deleted). The record's owner's thread.
vqThreadRecord* StartJoinableRun(vqThread& thread);

// Drops the record of a run that has ended (joined, or never started): reaps its thread and
// deletes the record, also when the system would not reap the thread (the record is of no use to
// anyone then). Nothing for null. The record's owner's thread.
void DropEndedRun(vqThreadRecord* record);
