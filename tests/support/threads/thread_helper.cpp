/*
 * Polls a condition about once a millisecond until it holds or the monotonic clock passes the
 * deadline.
 */
#include "tests/support/threads/thread_helper.h"

#include "support/platform/monotonic_clock.h"

bool WaitUntil(const std::function<bool()>& done, int64_t limitMs) {
  const int64_t deadline = MonotonicClockMs() + limitMs;
  while (!done()) {
    if (MonotonicClockMs() > deadline) return false;
    vqThread::SleepMilliseconds(1);
  }
  return true;
}
