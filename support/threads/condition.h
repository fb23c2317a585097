// vqCondition: a condition that threads wait on while holding a vqMutex.
//
// Invariants:
// 1. Waiters queue in arrival order. Signal hands itself to the oldest waiter still queued, or is
//    lost when none is queued: a waiter that arrives after a Signal sleeps until the next one.
// 2. Wait releases every hold the caller has on its vqMutex while it sleeps (so a signaller may
//    take that mutex to change the state it signals about) and takes them all back before it
//    returns successfully. The waiter is queued before the mutex is released, so a Signal made
//    under the mutex after that point cannot be missed.
// 3. Waiters sleep on an operating-system condition; nobody spins.
// 4. On a cancelled worker Wait is a cancellation point. It returns kConditionWaitError at once and
//    the caller does NOT hold the mutex any more: a cancelled worker must not touch what the mutex
//    guards, and taking it back could block on the very thread that cancels. A Signal that reached
//    a waiter which is being cancelled passes on to the next waiter.
//
// Thread safety: any thread may call any member. REQUIRES: no thread waits on the condition when
// it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "support/platform/native_condition.h"
#include "support/platform/native_mutex.h"
#include "support/threads/mutex.h"

enum vqConditionError : int32_t {
  kConditionNoError = 0,
  kConditionDestroyAttributesError = 2,
  kConditionInitAttributesError = 3,
  kConditionDestroyError = 5,
  kConditionExternalMutexError = 6,  // the caller does not hold the mutex it passed
  kConditionInitError = 7,
  kConditionInnerMutexError = 8,
  kConditionSignalError = 10,
  kConditionWaitError = 12,          // the waiting worker was cancelled
};

// Text of a vqConditionError; unknown codes give "Condition exception: Invalid exception code".
// Static, never null. Any thread.
const char* ConditionErrorText(int32_t code);

class vqCondition {
 public:
  // Makes a condition with no waiters. Both modes behave the same. When the system refuses,
  // LastError() is kConditionInitError and Wait fails.
  explicit vqCondition(int32_t mode = 0);
  ~vqCondition();
  vqCondition(const vqCondition&) = delete;
  vqCondition& operator=(const vqCondition&) = delete;

  // REQUIRES: the caller holds `mutex` (any number of holds). Sleeps until a Signal made after
  // this call began reaches this waiter, then takes `mutex` back with the holds it had.
  // Returns kConditionNoError. Failures:
  //   kConditionExternalMutexError: the caller does not hold `mutex`; nothing waited or changed.
  //   kConditionWaitError: the calling worker is cancelled; `mutex` is released (invariant 4).
  //   kConditionInitError: the condition never initialised; nothing changed.
  [[nodiscard]] int32_t Wait(vqMutex& mutex);

  // Wakes the oldest waiter, if any; without a waiter the signal is lost. Returns
  // kConditionNoError (kConditionInitError when the condition never initialised). Any thread;
  // holding the waiters' mutex is allowed, not needed.
  [[nodiscard]] int32_t Signal();

  // The number of threads waiting now and not yet signalled. Any thread.
  int32_t WaiterCount() const;

  int32_t LastError() const { return lastError_.load(std::memory_order_relaxed); }
  int32_t Mode() const { return mode_; }

 private:
  struct Waiter {
    Waiter* next = nullptr;
    bool signalled = false;
  };

  int32_t Fail(int32_t code);
  Waiter* PopLocked();              // REQUIRES: inner_ held
  void RemoveLocked(Waiter* w);     // REQUIRES: inner_ held; `w` queued

  const int32_t mode_;
  std::atomic<int32_t> lastError_{kConditionNoError};
  mutable NativeMutex inner_;
  NativeCondition wake_;
  Waiter* head_ = nullptr;  // guarded by inner_
  Waiter* tail_ = nullptr;
  int32_t waiters_ = 0;
};
