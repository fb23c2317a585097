/*
 * Turns a thread error code into its message by indexing a constant table, so a lookup takes no
 * lock and allocates nothing.
 */
#include "support/threads/thread_error.h"

namespace {

// Position is the code: entry 12 is the stack size text because kThreadStackSizeError is 12, so a
// text inserted mid-table would shift all later ones.
const char* const kTexts[] = {
    "Thread exception: No exception reported",
    "Thread exception: Invalid exception code",
    "Thread exception: Error canceling thread",
    "Thread exception: Error closing thread",
    "Thread exception: Error creating thread",
    "Thread exception: Thread is already running",
    "Thread exception: Thread cannot be executed",
    "Thread exception: Error setting scheduling policy",
    "Thread exception: Error setting priority",
    "Thread exception: Error resuming thread",
    "Thread exception: Scheduling error",
    "Thread exception: Contention scope error",
    "Thread exception: Error setting the stack size",
    "Thread exception: Could not set the thread state",
    "Thread exception: Error suspending thread",
};

}  // namespace

const char* ThreadErrorText(int32_t code) {
  constexpr int32_t kCount = static_cast<int32_t>(sizeof kTexts / sizeof kTexts[0]);
  // With 15 texts, 14 is the last code with its own entry; -1 and 15 both give entry 1.
  if (code < 0 || code >= kCount) return kTexts[kThreadInvalidCode];
  return kTexts[code];
}
