// vqMutex: a recursive lock that knows its owner.
//
// Invariants:
// 1. `owner_` is 0 or the CurrentThreadId of the one thread that holds the lock; `depth_` counts
//    its holds (Lock adds one, Unlock takes one). Both change only under `inner_`, which is never
//    held while a caller waits for anything but the lock itself.
// 2. Only the owner releases the lock. Unlock by any other thread is refused and changes nothing.
// 3. A vqThread worker that ends (normally or cancelled) while holding locks releases them all as
//    it ends: no lock stays held by a thread that is gone. To find them, the locks a worker holds
//    are linked into its control block's list (`ownerCtl_`, `heldPrev_`, `heldNext_`, guarded by
//    that block's lock).
// 4. On a cancelled worker Lock is a cancellation point: it fails at once when the cancel request
//    is up, and a Lock blocked behind another owner fails as soon as the request arrives.
//
// Both modes (0: in-process lock, 1: the heavier system lock of older callers) behave the same
// here: recursive, owner-aware, process-local.
#pragma once

#include <atomic>
#include <cstdint>

#include "support/platform/native_condition.h"
#include "support/platform/native_mutex.h"

struct vqThreadControl;

enum vqMutexError : int32_t {
  kMutexNoError = 0,
  kMutexDestroyAttributesError = 2,
  kMutexInitAttributesError = 3,
  kMutexDestroyError = 4,
  kMutexInitError = 5,
  kMutexLockError = 6,    // not initialised, or the calling worker is being cancelled
  kMutexUnlockError = 9,  // the caller does not hold the lock
};

// Text of a vqMutexError; unknown codes give "Mutex exception: Invalid exception code". Static,
// never null. Any thread.
const char* MutexErrorText(int32_t code);

class vqMutex {
 public:
  // Makes an unlocked mutex. When the system refuses the lock, LastError() is kMutexInitError and
  // every Lock fails. Any thread.
  explicit vqMutex(int32_t mode = 0);
  // REQUIRES: no thread is inside Lock or Unlock on it. It may still be held: by the caller, or by
  // a worker that was cancelled or ended; that is not an error.
  ~vqMutex();
  vqMutex(const vqMutex&) = delete;
  vqMutex& operator=(const vqMutex&) = delete;

  // Blocks until the calling thread holds the lock (at once when it holds it already), then
  // counts one more hold. Returns kMutexNoError; kMutexLockError when the mutex never initialised
  // or the calling worker is cancelled (before or while it waits): the lock is then not taken and
  // nothing changes. Any thread.
  [[nodiscard]] int32_t Lock();

  // Releases one hold; the last one frees the lock and wakes one waiting Lock. Returns
  // kMutexNoError; kMutexUnlockError when the calling thread does not hold the lock (nothing
  // changes). Any thread.
  [[nodiscard]] int32_t Unlock();

  // True when the calling thread holds the lock. Any thread.
  bool HeldByCurrentThread() const;

  // The owner's number of holds (0 when free). For diagnostics: another thread may change it at
  // once. Any thread.
  int32_t LockCount() const;

  // The code of the last failure on this object (kMutexNoError when none). Any thread.
  int32_t LastError() const { return lastError_.load(std::memory_order_relaxed); }

  int32_t Mode() const { return mode_; }

 private:
  friend class vqCondition;
  friend void ReleaseAllMutexesHeldBy(vqThreadControl* c);

  // For vqCondition::Wait. REQUIRES: the caller holds the lock. Releases every hold and returns
  // how many there were.
  int32_t ReleaseAll();
  // Takes the lock back with `depth` holds. Returns as Lock.
  int32_t Reacquire(int32_t depth);

  int32_t Fail(int32_t code);
  void LinkToOwnerLocked(vqThreadControl* c);  // REQUIRES: c->lock and inner_ held
  void UnlinkLocked();                         // REQUIRES: ownerCtl_->lock and inner_ held
  void FreeLocked();                           // REQUIRES: inner_ held (and ownerCtl_ unlinked)

  const int32_t mode_;
  std::atomic<int32_t> lastError_{kMutexNoError};
  mutable NativeMutex inner_;
  NativeCondition freed_;
  uint64_t owner_ = 0;
  int32_t depth_ = 0;
  vqThreadControl* ownerCtl_ = nullptr;
  vqMutex* heldPrev_ = nullptr;
  vqMutex* heldNext_ = nullptr;
};
