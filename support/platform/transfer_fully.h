// The loop every file transfer of the platform layer runs: one system call moves some bytes, and
// it is repeated until all have moved (interrupted calls and short counts are normal on Linux).
#pragma once

#include <errno.h>

#include <cstddef>
#include <cstdint>

// Calls `step(done)` (one read or write of the bytes from `done` on; it returns the bytes moved,
// 0 at end of file or when the system takes nothing more, or -1 with errno) until `length` bytes
// have moved, the step returns 0, or it fails with an error other than EINTR. Returns the bytes
// moved. A step that returns 0 ends the loop, so a full device never makes it spin.
template <typename Step>
size_t TransferFully(size_t length, Step step) {
  size_t done = 0;
  while (done < length) {
    const int64_t moved = step(done);
    if (moved < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (moved == 0) break;
    done += static_cast<size_t>(moved);
  }
  return done;
}
