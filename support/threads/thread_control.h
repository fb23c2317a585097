// The control block that one run of a vqThread shares between its record and its running thread.
// Internal to the thread library: mutex.cpp, condition.cpp, thread.cpp and thread_record.cpp use it.
//
// Invariants:
// 1. Reference counted: the record holds one reference, the running thread another (taken before
//    the thread starts, dropped as its very last step). So either side may go first, and deleting
//    a record never frees memory the thread still uses.
// 2. `phase` moves only by compare-and-swap: kNew -> kRunning -> kFinishing -> kExited on the
//    thread's side; kNew or kRunning -> kCanceled on the canceller's side. Whoever wins decides
//    which hook runs: the thread's OnFinish (kFinishing won) or the canceller's OnCancel
//    (kCanceled won), never both.
// 3. `ended` becomes true under `lock` after the thread's last touch of the body, its record and
//    any vqMutex; a waiter that sees it may delete all of them.
// 4. Lock order: a control block's `lock` before any NativeMutex of a vqMutex or vqCondition
//    (cancel wake-ups and the held-mutex list take them in that order). Nothing takes a `lock`
//    while holding one of those.
#pragma once

#include <atomic>
#include <cstdint>

#include "support/platform/native_condition.h"
#include "support/platform/native_mutex.h"
#include "support/platform/native_thread.h"

class vqThread;
class vqThreadRecord;
class vqMutex;

enum class ThreadPhase : int32_t {
  kNew,        // made, thread not yet in Run
  kRunning,    // Run executing
  kFinishing,  // Run returned; exit value stored, OnFinish running
  kExited,     // OnFinish done
  kCanceled,   // cancelled before Run returned
};

struct vqThreadControl {
  explicit vqThreadControl(vqThread* owner) : body(owner) {}
  ~vqThreadControl();

  std::atomic<int32_t> refs{1};
  std::atomic<ThreadPhase> phase{ThreadPhase::kNew};
  std::atomic<int32_t> exitValue{0};
  std::atomic<bool> cancelRequested{false};
  vqThread* const body;
  int wakeFd = -1;            // set before the thread starts, closed with the block
  NativeThread handle;        // set before `started`; read only under `lock`

  NativeMutex lock;
  NativeCondition changed;    // broadcast when `ended` or `inFinish` changes
  // Guarded by `lock`:
  vqThreadRecord* record = nullptr;  // null once the record was deleted
  bool started = false;              // a system thread was made for this run
  bool handleSettled = false;        // the system thread was joined or detached
  bool ended = false;                // see invariant 3
  bool inFinish = false;             // OnFinish is running with `record`
  NativeMutex* waitMutex = nullptr;  // what a blocked call of this thread sleeps on, so that
  NativeCondition* waitCond = nullptr;  // cancelling can wake it
  vqMutex* heldHead = nullptr;       // the vqMutex objects this thread holds (intrusive list)
};

// Makes a block owned by one reference, or null when memory is short. Any thread.
vqThreadControl* NewThreadControl(vqThread* body);
void RetainThreadControl(vqThreadControl* c);
// Drops one reference; the last one frees the block and closes its wake-up descriptor.
void ReleaseThreadControl(vqThreadControl* c);

// The block of the calling worker thread, or null on any other thread.
vqThreadControl* CurrentThreadControl();
void SetCurrentThreadControl(vqThreadControl* c);

// A non-zero number that names the calling thread for lock ownership; never reused.
uint64_t CurrentThreadId();

// Raises the cancel request and wakes the thread from whatever it blocks in: its wake-up
// descriptor (sleeps, socket waits) and the registered NativeCondition (vqMutex, vqCondition).
// REQUIRES: caller does not hold c->lock.
void WakeForCancel(vqThreadControl* c);

// Waits until the thread has ended; `timeoutMs` < 0 waits without limit. Returns true when it has
// ended. Not a cancellation point.
[[nodiscard]] bool WaitForThreadEnd(vqThreadControl* c, int64_t timeoutMs);

// Joins an ended thread or detaches one still running, once. Returns false only when the system
// refused. Any thread; on the thread itself it detaches.
[[nodiscard]] bool SettleThreadHandle(vqThreadControl* c);

// Releases every vqMutex the thread still holds. Called by the worker itself as it ends.
// Defined in mutex.cpp, which knows the list links.
void ReleaseAllMutexesHeldBy(vqThreadControl* c);

// While it lives, cancelling the calling worker broadcasts `cond` under `mutex`. Construct it
// before taking `mutex` (lock order), and re-check the cancel request under `mutex` before
// every wait. Does nothing on a thread that is not a worker.
class CancelWakeRegistration {
 public:
  CancelWakeRegistration(vqThreadControl* c, NativeMutex* mutex, NativeCondition* cond);
  ~CancelWakeRegistration();
  CancelWakeRegistration(const CancelWakeRegistration&) = delete;
  CancelWakeRegistration& operator=(const CancelWakeRegistration&) = delete;

 private:
  vqThreadControl* c_;
};

// True when `c` is a worker whose cancel was requested.
inline bool CancelRequested(const vqThreadControl* c) {
  return c != nullptr && c->cancelRequested.load(std::memory_order_acquire);
}
