#include "support/crypto/constant_time.h"

bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t length) {
  // volatile keeps the compiler from turning the loop into an early-exit memcmp.
  volatile uint8_t difference = 0;
  for (size_t i = 0; i < length; ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}
