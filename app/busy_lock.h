// BusyLock: a mutex and a condition with a busy flag and a wait limit, the shape of the shared
// locks of AppGlobals (status output, log). Each user holds the mutex while it checks and sets
// the flag; how long it waits for the flag is its own rule.
#pragma once

#include <atomic>

#include "support/threads/condition.h"
#include "support/threads/mutex.h"

inline constexpr int kDefaultLockWaitLimit = 255;

struct BusyLock {
  vqMutex mutex{0};
  vqCondition condition{0};
  std::atomic<int> busy{0};
  std::atomic<int> waitLimit{kDefaultLockWaitLimit};
};
