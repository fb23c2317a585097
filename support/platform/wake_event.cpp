#include "support/platform/wake_event.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>

#include "support/platform/monotonic_clock.h"

int OpenWakeEvent() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void SignalWakeEvent(int fd) {
  if (fd < 0) return;
  uint64_t one = 1;
  for (;;) {
    ssize_t n = write(fd, &one, sizeof one);
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the counter is already at its limit: the descriptor is readable anyway.
    return;
  }
}

void DrainWakeEvent(int fd) {
  if (fd < 0) return;
  uint64_t count = 0;
  // Non-blocking: EAGAIN when it was not signalled.
  while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

void CloseWakeEvent(int fd) {
  // Never retried: on Linux the descriptor is gone even when close reports an error, and a retry
  // could close a descriptor another thread has just been given.
  if (fd >= 0) close(fd);
}

bool WaitForWakeEvent(int fd, int64_t timeoutMs) {
  if (fd < 0 && timeoutMs < 0) return false;
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicClockMs() + timeoutMs;
  for (;;) {
    int slice = -1;
    if (deadline >= 0) {
      int64_t left = deadline - MonotonicClockMs();
      if (left < 0) left = 0;
      slice = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    pollfd watched{fd, POLLIN, 0};
    int rc = poll(fd >= 0 ? &watched : nullptr, fd >= 0 ? 1 : 0, slice);
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) {
      // Only a broken descriptor gets here; do not spin on it.
      return fd >= 0;
    }
    if (deadline >= 0 && MonotonicClockMs() >= deadline) return false;
  }
}
