/*
 * Filters out null and empty requests before explicit_bzero sees the range.
 */
#include "support/platform/wipe_secret.h"

#include <string.h>

void WipeSecret(void* buffer, size_t length) {
  if (buffer == nullptr || length == 0) return;
  explicit_bzero(buffer, length);
}
