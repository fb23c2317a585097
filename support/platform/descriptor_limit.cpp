/*
 * Reads and raises the soft RLIMIT_NOFILE limit, reporting it as an int.
 */
#include "support/platform/descriptor_limit.h"

#include <sys/resource.h>

#include <climits>

namespace {

int Clamped(rlim_t value) {
  // Tested before the cast, which could otherwise turn a huge limit negative.
  return value == RLIM_INFINITY || value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

int RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // With soft 1024 and hard 4096, success returns 4096; a refusal falls through to 1024.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return Clamped(raised.rlim_cur);
  }
  return Clamped(limit.rlim_cur);
}

int DescriptorLimit() {
  rlimit limit{};
  return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? Clamped(limit.rlim_cur) : 0;
}
