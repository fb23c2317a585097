#include "support/platform/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

bool RandomBytes(void* buffer, size_t length) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    // One call returns at most 32 MiB (and 256 bytes are never cut short), so loop on short counts.
    ssize_t got = getrandom(out, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}
