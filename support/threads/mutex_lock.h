// vqMutexLock: holds a vqMutex for one scope and releases it on every way out of that scope.
//
// vqMutex::Lock can fail (a cancelled worker gets no lock), so the lock says whether it holds the
// mutex; code that needs the mutex checks Held() and gives up when it is false. The destructor
// releases only a hold it took, never someone else's.
//
// Thread safety: one object belongs to the thread that made it; it is not shared or moved.
#pragma once

#include <cstdint>

#include "support/threads/condition.h"
#include "support/threads/mutex.h"

class vqMutexLock {
 public:
  // Takes one hold on `mutex` (waiting for it). Held() tells whether it was taken: false when the
  // calling worker is cancelled or the mutex never initialised.
  explicit vqMutexLock(vqMutex& mutex) : mutex_(mutex), held_(mutex.Lock() == kMutexNoError) {}
  ~vqMutexLock() { Unlock(); }
  vqMutexLock(const vqMutexLock&) = delete;
  vqMutexLock& operator=(const vqMutexLock&) = delete;

  [[nodiscard]] bool Held() const { return held_; }
  explicit operator bool() const { return held_; }

  // Gives the hold back before the scope ends; nothing when none is held.
  void Unlock() {
    if (held_) {
      (void)mutex_.Unlock();  // held: it cannot fail
      held_ = false;
    }
  }

  // Waits on `condition` with the held mutex (vqCondition::Wait) and returns its code. A cancelled
  // worker comes back without the mutex (kConditionWaitError): Held() is then false, and the
  // destructor releases nothing. REQUIRES: Held().
  int32_t Wait(vqCondition& condition) {
    const int32_t result = condition.Wait(mutex_);
    if (result == kConditionWaitError) held_ = false;
    return result;
  }

 private:
  vqMutex& mutex_;
  bool held_;
};
