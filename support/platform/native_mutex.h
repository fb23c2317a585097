// A plain (non-recursive) operating-system mutex, held only for short bookkeeping steps.
//
// The thread library builds its owner-aware, recursive vqMutex and its cancellable vqCondition on
// top of this: nothing here knows about owners or cancellation.
//
// Thread safety: any thread may call Lock and Unlock. REQUIRES: Unlock only by the thread that
// holds it; the object is not destroyed while a thread holds it or waits on it.
#pragma once

#include <cstddef>

class NativeCondition;

class NativeMutex {
 public:
  // Initialises the mutex; `Ok()` tells whether the system accepted it.
  NativeMutex();
  ~NativeMutex();
  NativeMutex(const NativeMutex&) = delete;
  NativeMutex& operator=(const NativeMutex&) = delete;

  // True when initialisation succeeded. A mutex that failed to initialise must not be locked.
  bool Ok() const { return ok_; }

  // Blocks until the calling thread holds the mutex. Not a cancellation point.
  void Lock();
  // Releases the mutex. REQUIRES: the calling thread holds it.
  void Unlock();

 private:
  friend class NativeCondition;
  void* Raw() { return storage_; }

  alignas(16) unsigned char storage_[64];
  bool ok_;
};

// Holds a NativeMutex for one scope.
class NativeLockGuard {
 public:
  explicit NativeLockGuard(NativeMutex& m) : m_(m) { m_.Lock(); }
  ~NativeLockGuard() { m_.Unlock(); }
  NativeLockGuard(const NativeLockGuard&) = delete;
  NativeLockGuard& operator=(const NativeLockGuard&) = delete;

 private:
  NativeMutex& m_;
};
