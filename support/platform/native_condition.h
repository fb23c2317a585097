// A plain operating-system condition variable that waits on a NativeMutex, with waits bounded on
// the monotonic clock. Wake-ups may be spurious: callers always re-check their own predicate.
//
// Thread safety: any thread may call any member. REQUIRES: the object is not destroyed while a
// thread waits on it.
#pragma once

#include <cstdint>

#include "support/platform/native_mutex.h"

class NativeCondition {
 public:
  // Initialises the condition on the monotonic clock; `Ok()` tells whether the system accepted it.
  NativeCondition();
  ~NativeCondition();
  NativeCondition(const NativeCondition&) = delete;
  NativeCondition& operator=(const NativeCondition&) = delete;

  bool Ok() const { return ok_; }

  // Releases `m`, sleeps until woken, takes `m` back. REQUIRES: the caller holds `m`.
  void Wait(NativeMutex& m);
  // As Wait, but returns by itself once `deadlineMs` (on MonotonicClockMs) has passed. Returns
  // false when the deadline has passed, true otherwise (woken, or spuriously).
  bool WaitUntil(NativeMutex& m, int64_t deadlineMs);
  // Wakes one waiter, or every waiter. The caller may or may not hold the mutex.
  void Signal();
  void Broadcast();

 private:
  alignas(16) unsigned char storage_[64];
  bool ok_;
};
