/*
 * Builds a pthread condition variable inside the object's own raw bytes and waits on the pthread
 * mutex inside a NativeMutex. Deadlines are compared and slept on with the same monotonic clock. A
 * wait that fails for a reason other than the timeout ends the program.
 */
#include "support/platform/native_condition.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <cstdlib>

#include "support/platform/monotonic_clock.h"

static_assert(sizeof(pthread_cond_t) <= 64, "NativeCondition storage too small");
static_assert(alignof(pthread_cond_t) <= 16, "NativeCondition storage misaligned");

namespace {
pthread_cond_t* AsCond(void* raw) { return static_cast<pthread_cond_t*>(raw); }
pthread_mutex_t* AsPthreadMutex(void* raw) { return static_cast<pthread_mutex_t*>(raw); }
}  // namespace

NativeCondition::NativeCondition() {
  ok_ = false;
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr) != 0) return;
  // Bounded waits count on the monotonic clock, so setting the wall clock cannot stretch them.
  if (pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 &&
      pthread_cond_init(AsCond(storage_), &attr) == 0) {
    // Set only after both calls succeed, since the destructor destroys the condition on the
    // strength of it.
    ok_ = true;
  }
  pthread_condattr_destroy(&attr);
}

NativeCondition::~NativeCondition() {
  if (ok_) pthread_cond_destroy(AsCond(storage_));
}

void NativeCondition::Wait(NativeMutex& m) {
  if (pthread_cond_wait(AsCond(storage_), AsPthreadMutex(m.Raw())) != 0) abort();
}

bool NativeCondition::WaitUntil(NativeMutex& m, int64_t deadlineMs) {
  // A deadline already reached returns at once, without releasing `m`.
  if (deadlineMs <= MonotonicClockMs()) return false;
  timespec when;
  when.tv_sec = static_cast<time_t>(deadlineMs / 1000);
  // The remainder becomes nanoseconds: 12345 ms is 12 s and 345000000 ns.
  when.tv_nsec = static_cast<long>(deadlineMs % 1000) * 1000000L;
  int rc = pthread_cond_timedwait(AsCond(storage_), AsPthreadMutex(m.Raw()), &when);
  if (rc == ETIMEDOUT) return false;
  if (rc != 0) abort();
  return true;
}

void NativeCondition::Signal() { pthread_cond_signal(AsCond(storage_)); }

void NativeCondition::Broadcast() { pthread_cond_broadcast(AsCond(storage_)); }
