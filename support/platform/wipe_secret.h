// Overwriting secrets so that the compiler cannot drop the stores.
#pragma once

#include <cstddef>

// Sets `length` bytes at `buffer` to zero with a store the optimiser may not remove, even when the
// memory is freed or goes out of scope right after (explicit_bzero). A null buffer or a length of
// 0 does nothing. Any thread may call it.
void WipeSecret(void* buffer, size_t length);
