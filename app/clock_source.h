// The clock the report stamps and the log read: the system clock unless a test fixed it.
#pragma once

#include <cstdint>

#include "support/platform/local_time.h"

// A replacement clock: seconds since 1970 (UTC).
using ClockSource = int64_t (*)();

// `source`'s time, or the system clock's when it is null. Any thread.
inline int64_t ReadClock(ClockSource source) { return source ? source() : CurrentClock(); }
