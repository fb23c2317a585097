// A clock for deadlines and bounded waits: it never jumps when the wall clock is set.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary fixed point (CLOCK_MONOTONIC). Never fails. Any thread.
int64_t MonotonicClockMs();
