/*
 * Runs the bytes in order through Crc32Step; with length 0 the data pointer is never read.
 */
#include "support/text/crc32.h"

uint32_t Crc32(const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t running = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    running = Crc32Step(bytes[i], running);
  }
  return ~running;
}

uint32_t Crc32Block(const void* data, size_t length) { return Crc32(data, length); }
