/*
 * Implements a recursive lock whose owner and hold count change under inner_, while blocked
 * callers sleep on freed_. When the owner is a worker, the mutex is also linked into that thread's
 * control block, so that ReleaseAllMutexesHeldBy can free whatever the worker still holds. Code
 * needing both locks takes the control block's lock first and inner_ second, which is why several
 * methods work in two steps. ReleaseAll and Reacquire let a condition wait give up all holds and
 * restore them.
 */
#include "support/threads/mutex.h"

#include "support/threads/thread_control.h"

const char* MutexErrorText(int32_t code) {
  switch (code) {
    case kMutexNoError: return "Mutex exception: No exception reported";
    case kMutexDestroyAttributesError: return "Mutex exception: Error destroying attributes";
    case kMutexInitAttributesError: return "Mutex exception: Error initialising attributes";
    case kMutexDestroyError: return "Mutex exception: Error destroying the mutex";
    case kMutexInitError: return "Mutex exception: Error initialising the mutex";
    case kMutexLockError: return "Mutex exception: Error locking the mutex";
    case kMutexUnlockError: return "Mutex exception: Error unlocking the mutex";
    default: return "Mutex exception: Invalid exception code";
  }
}

vqMutex::vqMutex(int32_t mode) : mode_(mode) {
  if (!inner_.Ok() || !freed_.Ok()) lastError_.store(kMutexInitError);
}

vqMutex::~vqMutex() {
  if (!inner_.Ok()) return;
  vqThreadControl* c = nullptr;
  {
    NativeLockGuard g(inner_);
    c = ownerCtl_;
    // The reference keeps the owner's block alive between the two steps, even if the owner ends.
    if (c != nullptr) RetainThreadControl(c);
  }
  if (c == nullptr) return;
  {
    NativeLockGuard cl(c->lock);
    NativeLockGuard g(inner_);
    // The owner may have released the mutex between the two steps; ownerCtl_ then no longer equals
    // c, and there is nothing left to unlink.
    if (ownerCtl_ == c) {
      UnlinkLocked();
      FreeLocked();
    }
  }
  ReleaseThreadControl(c);
}

int32_t vqMutex::Fail(int32_t code) {
  lastError_.store(code, std::memory_order_relaxed);
  return code;
}

void vqMutex::LinkToOwnerLocked(vqThreadControl* c) {
  ownerCtl_ = c;
  heldPrev_ = nullptr;
  heldNext_ = c->heldHead;
  if (heldNext_ != nullptr) heldNext_->heldPrev_ = this;
  c->heldHead = this;
}

void vqMutex::UnlinkLocked() {
  if (heldPrev_ != nullptr) {
    heldPrev_->heldNext_ = heldNext_;
  } else {
    // No predecessor means this mutex is the list head, so the head moves on. This reads
    // ownerCtl_, which must therefore be cleared last.
    ownerCtl_->heldHead = heldNext_;
  }
  if (heldNext_ != nullptr) heldNext_->heldPrev_ = heldPrev_;
  heldPrev_ = nullptr;
  heldNext_ = nullptr;
  ownerCtl_ = nullptr;
}

void vqMutex::FreeLocked() {
  owner_ = 0;
  depth_ = 0;
  freed_.Signal();
}

int32_t vqMutex::Lock() {
  if (!inner_.Ok() || !freed_.Ok()) return Fail(kMutexLockError);
  vqThreadControl* c = CurrentThreadControl();
  // This comes before the ownership test, so a cancelled worker is refused even a further hold on
  // a lock it already has.
  if (CancelRequested(c)) return Fail(kMutexLockError);
  const uint64_t me = CurrentThreadId();
  bool taken = false;
  {
    NativeLockGuard g(inner_);
    if (owner_ == me) {
      ++depth_;
      return kMutexNoError;
    }
    if (owner_ == 0) {
      owner_ = me;
      depth_ = 1;
      taken = true;
    }
  }
  if (!taken) {
    CancelWakeRegistration wake(c, &inner_, &freed_);
    NativeLockGuard g(inner_);
    // The signal does not hand over ownership: another thread may take the free lock before this
    // one wakes, so owner_ is tested again after each wait.
    while (owner_ != 0) {
      if (CancelRequested(c)) {
        // Pass the wake-up on: a free-lock signal this thread may have swallowed belongs to the
        // next waiter.
        freed_.Signal();
        return Fail(kMutexLockError);
      }
      freed_.Wait(inner_);
    }
    owner_ = me;
    depth_ = 1;
  }
  // Linking waits until inner_ has been released, because c->lock must be taken first. owner_
  // already names this thread, so no other Lock can take the mutex in between. Nested holds
  // returned earlier, so the mutex is linked once whatever its depth.
  if (c != nullptr) {
    NativeLockGuard cl(c->lock);
    NativeLockGuard g(inner_);
    LinkToOwnerLocked(c);
  }
  return kMutexNoError;
}

int32_t vqMutex::Unlock() {
  if (!inner_.Ok()) return Fail(kMutexUnlockError);
  const uint64_t me = CurrentThreadId();
  vqThreadControl* c = nullptr;
  {
    NativeLockGuard g(inner_);
    if (owner_ != me || depth_ <= 0) return Fail(kMutexUnlockError);
    if (depth_ > 1) {
      --depth_;
      return kMutexNoError;
    }
    // Only the last hold gets here. A null block means the owner is not a worker and no list has
    // to be updated, so the lock is freed at once.
    c = ownerCtl_;
    if (c == nullptr) {
      FreeLocked();
      return kMutexNoError;
    }
  }
  // Held by a worker: leave its list too. Only this thread (the owner) changes these fields now,
  // so nothing moved between the two steps.
  NativeLockGuard cl(c->lock);
  NativeLockGuard g(inner_);
  UnlinkLocked();
  FreeLocked();
  return kMutexNoError;
}

bool vqMutex::HeldByCurrentThread() const {
  if (!inner_.Ok()) return false;
  const uint64_t me = CurrentThreadId();
  NativeLockGuard g(inner_);
  return owner_ == me;
}

int32_t vqMutex::LockCount() const {
  if (!inner_.Ok()) return 0;
  NativeLockGuard g(inner_);
  return depth_;
}

int32_t vqMutex::ReleaseAll() {
  int32_t depth;
  {
    NativeLockGuard g(inner_);
    depth = depth_;
    // Folding the holds into one makes the Unlock below take its final-release path: a depth of 3
    // is returned as 3 and the lock becomes free.
    depth_ = 1;
  }
  (void)Unlock();  // REQUIRES of ReleaseAll: the caller holds it
  return depth;
}

int32_t vqMutex::Reacquire(int32_t depth) {
  int32_t rc = Lock();
  if (rc != kMutexNoError) return rc;
  NativeLockGuard g(inner_);
  // Lock left the depth at 1, and this puts back the count saved by ReleaseAll. On failure above,
  // the lock is not held.
  depth_ = depth;
  return kMutexNoError;
}

void ReleaseAllMutexesHeldBy(vqThreadControl* c) {
  NativeLockGuard cl(c->lock);
  // Each pass unlinks the head, so the list shrinks until it is empty, and each mutex is freed
  // whatever its depth. Holding c->lock throughout makes a destructor of a listed mutex wait.
  while (vqMutex* m = c->heldHead) {
    NativeLockGuard g(m->inner_);
    m->UnlinkLocked();
    m->FreeLocked();
  }
}
