#include "support/platform/monotonic_clock.h"

#include <time.h>

int64_t MonotonicClockMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Rounds down: 2 s and 3999999 ns give 2003.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
